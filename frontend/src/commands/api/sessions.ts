// Terminal, context-reading, chat and build commands.
import { invokeCommand } from "../invoke";
import { orNull } from "./args";

export const listPtySessions = () => invokeCommand("list_pty_sessions");
export const ptyWrite = (sessionId: string, data: string) => invokeCommand("pty_write", { sessionId, data });
export const ptyResize = (sessionId: string, cols: number, rows: number) =>
  invokeCommand("pty_resize", { sessionId, cols, rows });
export const startRunTerminal = (taskId: string, command: string) =>
  invokeCommand("start_run_terminal", { taskId, command });
export const suggestRunCommand = (taskId: string) => invokeCommand("suggest_run_command", { taskId });
export const replayRunTerminal = (sessionId: string) => invokeCommand("replay_run_terminal", { sessionId });
export const replayAgentTerminal = (sessionId: string) => invokeCommand("replay_agent_terminal", { sessionId });
export const stageRunState = (taskId: string, stage: string) => invokeCommand("stage_run_state", { taskId, stage });
export const listContextReadings = () => invokeCommand("list_context_readings");

export const listChats = () => invokeCommand("list_chats");
export const createChat = (record: unknown) => invokeCommand("create_chat", { record });
export const startChatSession = (chatId: string, resumeSessionId?: string | null) =>
  invokeCommand("start_chat_session", { chatId, resumeSessionId: orNull(resumeSessionId) });
export const setChatSession = (chatId: string, sessionId: string) =>
  invokeCommand("set_chat_session", { chatId, sessionId });
export const updateChatTitle = (chatId: string, title: string, userRenamed: boolean) =>
  invokeCommand("update_chat_title", { chatId, title, userRenamed });
export const appendChatInsight = (chatId: string, insight: unknown) =>
  invokeCommand("append_chat_insight", { chatId, insight });
export const annotateChatPromoted = (chatId: string, taskId: string, insightIds: string[]) =>
  invokeCommand("annotate_chat_promoted", { chatId, taskId, insightIds });
export const removeChat = (chatId: string) => invokeCommand("remove_chat", { chatId });

export const listBuilds = () => invokeCommand("list_builds");
export const createBuild = (record: unknown) => invokeCommand("create_build", { record });
export const startBuildSession = (buildId: string, resumeSessionId?: string | null) =>
  invokeCommand("start_build_session", { buildId, resumeSessionId: orNull(resumeSessionId) });
export const setBuildSession = (buildId: string, sessionId: string) =>
  invokeCommand("set_build_session", { buildId, sessionId });
export const setBuildStatus = (buildId: string, status: string) =>
  invokeCommand("set_build_status", { buildId, status });
export const setBuildWorktree = (buildId: string, worktreeId: string) =>
  invokeCommand("set_build_worktree", { buildId, worktreeId });
export const updateBuildTitle = (buildId: string, title: string, userRenamed: boolean) =>
  invokeCommand("update_build_title", { buildId, title, userRenamed });
export const addBuildFilesModified = (buildId: string, files: string[]) =>
  invokeCommand("add_build_files_modified", { buildId, files });
export const removeBuild = (buildId: string) => invokeCommand("remove_build", { buildId });
