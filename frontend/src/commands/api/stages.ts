// Stage, phase and agent commands.
import { invokeCommand } from "../invoke";
import { orNull } from "./args";

export const startStageAgent = (p: {
  taskId: string;
  stage: string;
  mode?: string | null;
  resumeSessionId?: string | null;
}) =>
  invokeCommand("start_stage_agent", {
    taskId: p.taskId,
    stage: p.stage,
    mode: orNull(p.mode),
    resumeSessionId: orNull(p.resumeSessionId),
  });
export const abortStage = (sessionId: string) => invokeCommand("abort_stage", { sessionId });
export const interjectStage = (sessionId: string, message: string) =>
  invokeCommand("interject_stage", { sessionId, message });
export const updateStage = (id: string, stage: string) => invokeCommand("update_stage", { id, stage });
export const approveScope = (id: string) => invokeCommand("approve_scope", { id });
export const approveStage = (id: string, stage: string) => invokeCommand("approve_stage", { id, stage });
export const handoffToNextStage = (taskId: string, fromStage: string, nextStage: string) =>
  invokeCommand("handoff_to_next_stage", { taskId, fromStage, nextStage });
export const requestChanges = (id: string, feedback: string) => invokeCommand("request_changes", { id, feedback });
export const approvePhase = (id: string, phase: number, checkedIndices?: number[] | null) =>
  invokeCommand("approve_phase", { id, phase, checkedIndices: orNull(checkedIndices) });
export const requestPhaseChanges = (id: string, phase: number, feedback: string) =>
  invokeCommand("request_phase_changes", { id, phase, feedback });
export const loopBackToImplementation = (id: string, reason: string) =>
  invokeCommand("loop_back_to_implementation", { id, reason, detail: null });
export const recordArchitectureDecisions = (taskId: string, answers: unknown) =>
  invokeCommand("record_architecture_decisions", { taskId, answers });
export const resetArchitectureIntel = (taskId: string) => invokeCommand("reset_architecture_intel", { taskId });
export const reportMermaidValidation = (id: string, ok: boolean, error?: string | null) =>
  invokeCommand("report_mermaid_validation", { id, ok, error: orNull(error) });
export const listTaskClaudeSessions = (ownerId: string) => invokeCommand("list_task_claude_sessions", { ownerId });
export const getLatestClaudeSession = (ownerKind: string, ownerId: string, stage: string) =>
  invokeCommand("get_latest_claude_session", { ownerKind, ownerId, stage });

// Discussions and scope questions.
export const addDiscussion = (taskId: string, artifactPath: string, sectionId: string, body: string) =>
  invokeCommand("add_discussion", { taskId, artifactPath, sectionId, parentId: null, body });
export const resolveDiscussion = (taskId: string, discussionId: string) =>
  invokeCommand("resolve_discussion", { taskId, discussionId });
export const listDiscussions = (taskId: string) =>
  invokeCommand("list_discussions", { taskId, sectionId: null, status: null });
export const listScopeQuestions = (taskId: string) => invokeCommand("list_scope_questions", { taskId });
export const answerScopeQuestion = (taskId: string, questionId: string, answer: unknown) =>
  invokeCommand("answer_scope_question", { taskId, questionId, answer });
export const revertScopeQuestion = (taskId: string, questionId: string) =>
  invokeCommand("revert_scope_question", { taskId, questionId });
export const submitScopeReclassifications = (taskId: string, movedIn: unknown, movedOut: unknown) =>
  invokeCommand("submit_scope_reclassifications", { taskId, movedIn, movedOut });
