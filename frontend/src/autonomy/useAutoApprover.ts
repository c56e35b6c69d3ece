// Approves or hands off a stage by itself when the task's gate policy says so.
import { useEffect, useRef } from "react";
import { errorText, isReleaseBlocked, isStageHandoffFailed, isSyncConflict } from "../commands/errors";
import { parseSections, hasFullScope } from "../documents/sections";
import { useBackendEvent } from "../events/useBackendEvent";
import { useTaskStore } from "../stores/taskStore";
import { isStage, nextStage, STAGE_WORDS, type Stage } from "../tasks/stages";
import { stageBody } from "../tasks/taskState";
import { unpublishedMergeMark } from "../tasks/publication";
import type { TaskRecord } from "../tasks/types";
import { abortRunningStageSession, titled, withDefaults, type AutonomyDeps } from "./autonomyDeps";
import { decideGate, gatePolicyOf } from "./gatePolicy";

export const STAGE_WORK_COMPLETE_EVENT = "korvane:stage-work-complete";
export const PHASE_AWAITING_APPROVAL_EVENT = "mcp:phase-awaiting-approval";

// Window-wide: a remount does not clear them. Their keys carry the project they were made in,
// and a reaction for another project forgets the halts of the last one.
const inFlight = new Set<string>();
const haltedPhases = new Set<string>();
let haltsOfProject: number | null = null;

/**
 * The project an event arrived in (the task store's epoch), or null while a switch is under way.
 * Task ids repeat across projects, so a reaction that waited across a switch would reach the
 * next project's task of the same id: it acts only while its project is still the open one.
 */
function projectNow(): number | null {
  const store = useTaskStore.getState();
  return store.switching ? null : store.projectEpoch;
}
const projectLeft = (project: number) => projectNow() !== project;

function haltsFor(project: number): Set<string> {
  if (haltsOfProject !== project) haltedPhases.clear();
  haltsOfProject = project;
  return haltedPhases;
}

/** Runs the reaction unless its key is already being handled. */
async function once(key: string, reaction: () => Promise<void>): Promise<void> {
  if (inFlight.has(key)) return;
  inFlight.add(key);
  try {
    await reaction();
  } finally {
    inFlight.delete(key);
  }
}

const isScopeFirstPass = (task: TaskRecord, stage: Stage) =>
  stage === "scope" && !hasFullScope(parseSections(stageBody(task, "scope")));

function isDecisionsPass(task: TaskRecord, stage: Stage): boolean {
  if (stage !== "architecture") return false;
  const intel = task.architectureIntel;
  return typeof intel === "object" && intel !== null && (intel as { pass?: unknown }).pass === "decisions";
}

async function continueSecondPass(
  deps: AutonomyDeps,
  project: number,
  task: TaskRecord,
  stage: Stage,
  message: string,
  prepare?: () => Promise<unknown>,
) {
  await once(`${project}:${task.id}:${stage}-second-pass`, async () => {
    const inform = (text: string, variant: "info" | "warning") => deps.toast(titled(task.id, text), variant);
    try {
      await prepare?.();
      if (projectLeft(project)) return;
      await abortRunningStageSession(deps, task.id);
      if (projectLeft(project)) return;
      await deps.startAgent(task.id, stage, "approve_initial");
      inform(message, "info");
      await deps.refreshTasks();
    } catch (error) {
      console.error("[useAutoApprover] second-pass auto-continue failed", error);
      inform(`${STAGE_WORDS[stage].label} could not continue automatically — continue it manually`, "warning");
    }
  });
}

/**
 * The release's own outcome, from the status the completion left the task in: a pull request
 * waiting for its merge, or a merge origin refused, is not yet a completed task.
 */
function releaseOutcomeText(task: TaskRecord): string {
  if (task.status === "awaiting_merge")
    return "Release approved automatically — pull request opened, waiting for its merge";
  const unpublished = unpublishedMergeMark(task);
  if (unpublished)
    return `Release approved automatically — merged into ${unpublished.baseBranch} here, not published: origin refused the push`;
  if (task.status === "completed") return "Release approved automatically — task completed";
  return "Release approved automatically";
}

async function completeRelease(deps: AutonomyDeps, project: number, taskId: string) {
  await once(`${project}:${taskId}:release-complete`, async () => {
    try {
      await abortRunningStageSession(deps, taskId);
      if (projectLeft(project)) return;
      const task = await deps.completeTask(taskId);
      // Only a completed task is celebrated as one; a waiting pull request is taken as it stands.
      if (task.status === "completed") deps.markCompleted(task);
      else deps.takeTask(task);
      deps.toast(titled(taskId, releaseOutcomeText(task)), unpublishedMergeMark(task) ? "warning" : "info");
      await deps.refreshTasks();
    } catch (error) {
      console.error("[useAutoApprover] automatic release completion failed", error);
      const message = isReleaseBlocked(error)
        ? "Release held: the merge did not complete cleanly — resolve it, then complete the task"
        : "Release held: completing the task automatically failed — complete it manually";
      deps.toast(titled(taskId, message), "warning");
    }
  });
}

async function handOff(deps: AutonomyDeps, task: TaskRecord, stage: Stage) {
  const next = nextStage(stage, task.workflow?.stages);
  if (!next) return;
  const label = STAGE_WORDS[stage].label;
  const nextLabel = STAGE_WORDS[next].label;
  try {
    await deps.handoff(task.id, stage, next);
    deps.toast(titled(task.id, `${label} approved automatically — task moved to ${nextLabel}`), "info");
  } catch (error) {
    if (isSyncConflict(error)) deps.toast(titled(task.id, "Sync conflict — routed back to implementer"), "warning");
    else if (isStageHandoffFailed(error))
      deps.toast(titled(task.id, `${label} approved, but ${nextLabel} could not start — start it manually`), "warning");
    else throw error;
  } finally {
    await deps.refreshTasks().catch(() => {});
  }
}

export async function handleStageWorkComplete(deps: AutonomyDeps, taskId: string, stage: unknown): Promise<void> {
  if (!isStage(stage)) return;
  const project = projectNow();
  if (project === null) return;
  await once(`${project}:${taskId}:${stage}`, async () => {
    try {
      const task = await deps.readTask(taskId);
      if (projectLeft(project)) return;
      const decision = decideGate(stage, gatePolicyOf(task.gatePolicies, stage), task.reviewPayload ?? null);
      const decisionsPass = isDecisionsPass(task, stage);
      if (decision.kind === "hold") {
        if (decisionsPass)
          deps.toast(
            titled(taskId, "Held for your review: the architect needs decisions only you can make"),
            "warning",
          );
        return;
      }
      if (decision.kind === "escalate") {
        deps.toast(titled(taskId, `Held for your review: ${decision.reason}`), "warning");
        return;
      }
      if (isScopeFirstPass(task, stage)) {
        await continueSecondPass(
          deps,
          project,
          task,
          stage,
          "Initial scope accepted automatically — drafting the full scope",
        );
      } else if (decisionsPass) {
        await continueSecondPass(
          deps,
          project,
          task,
          stage,
          "Architecture decisions accepted automatically — drafting the full plan",
          () => deps.recordArchitectureDecisions(taskId, {}),
        );
      } else if (stage === "release") {
        await completeRelease(deps, project, taskId);
      } else {
        await handOff(deps, task, stage);
      }
    } catch (error) {
      console.error("[useAutoApprover] stage auto-approval failed", errorText(error));
      deps.toast(
        titled(taskId, `Automatic ${STAGE_WORDS[stage].label} approval failed — review the stage manually`),
        "warning",
      );
    }
  });
}

export async function handlePhaseAwaitingApproval(deps: AutonomyDeps, taskId: string, phase: number): Promise<void> {
  const project = projectNow();
  if (project === null) return;
  const key = `${project}:${taskId}:phase-${phase}`;
  const halted = haltsFor(project);
  if (halted.has(key)) return;
  await once(key, async () => {
    try {
      const task = await deps.readTask(taskId);
      if (projectLeft(project)) return;
      if (gatePolicyOf(task.gatePolicies, "implementation") === "stop") return;
      await deps.approvePhase(taskId, phase);
      deps.toast(titled(taskId, `Phase ${phase + 1} approved automatically`), "info");
      await deps.refreshTasks();
    } catch (error) {
      console.error("[useAutoApprover] phase auto-approval failed — halting auto-advance", errorText(error));
      if (!projectLeft(project)) halted.add(key);
      await deps.refreshTasks().catch(() => {});
    }
  });
}

/** Mounted by the workspace frame; `deps` replaces parts of the backend table. */
export function useAutoApprover(deps?: Partial<AutonomyDeps>): void {
  const table = useRef(withDefaults(deps));
  useEffect(() => {
    table.current = withDefaults(deps);
  });
  useBackendEvent<{ taskId: string; stage: string }>(STAGE_WORK_COMPLETE_EVENT, (payload) => {
    if (payload && typeof payload.taskId === "string")
      void handleStageWorkComplete(table.current, payload.taskId, payload.stage);
  });
  useBackendEvent<{ taskId: string; phase: number }>(PHASE_AWAITING_APPROVAL_EVENT, (payload) => {
    if (payload && typeof payload.taskId === "string" && typeof payload.phase === "number") {
      void handlePhaseAwaitingApproval(table.current, payload.taskId, payload.phase);
    }
  });
}
