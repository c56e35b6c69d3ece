// Starting, stopping and restarting a task's run terminal, and the words for a refused start.
import { startRunTerminal, suggestRunCommand } from "../../commands/api/sessions";
import { abortStage } from "../../commands/api/stages";
import { errorText } from "../../commands/errors";
import { reportError } from "../../reporting/crash";
import { useRunTerminalStore } from "../../stores/runTerminalStore";
import { addToast } from "../../stores/toastStore";
import { runPaneId } from "../../taskActions/releaseRunTerminal";
import { forgetSessionSize } from "../../terminal/resizeSession";
import { terminalPool } from "../../terminal/terminalPool";
import { confirmedRunCommand, storedRunCommand } from "./runCommand";

export const RUN_LIMIT_TEXT = "Run limit reached. Wait for an active run to finish, then start another.";

export function runStartFailureText(error: unknown): string {
  const text = errorText(error) ?? "";
  return text.includes("Concurrency limit reached") ? RUN_LIMIT_TEXT : `Couldn't start the run: ${text}`;
}

/** Starts the command in the task's worktree and binds the new session; a refusal is reported and thrown on. */
export async function launchRun(taskId: string, command: string): Promise<void> {
  try {
    const result = (await startRunTerminal(taskId, command)) as { sessionId?: unknown } | string | null;
    const sessionId =
      typeof result === "string" ? result : typeof result?.sessionId === "string" ? result.sessionId : null;
    if (!sessionId) throw new Error("the run terminal did not report a session");
    useRunTerminalStore.getState().attach(taskId, sessionId, command, true);
  } catch (error) {
    reportError({ category: "runWorktree.start", extra: { taskId } }, error);
    throw error;
  }
}

async function suggestion(taskId: string): Promise<string> {
  try {
    const suggested = await suggestRunCommand(taskId);
    if (typeof suggested === "string") return suggested.trim();
    const command = (suggested as { command?: unknown } | null)?.command;
    return typeof command === "string" ? command.trim() : "";
  } catch {
    return "";
  }
}

/**
 * The Start button: a known command that this machine's builder already confirmed runs at once;
 * a command new to this machine (another builder may have changed the shared configuration) is
 * shown for confirmation first; without one the dialog asks, prefilled with a suggestion.
 */
export async function startRun(taskId: string): Promise<void> {
  const store = useRunTerminalStore.getState();
  if (store.getSession(taskId)?.alive) return;
  const command = await storedRunCommand();
  if (command === "") {
    useRunTerminalStore.getState().openDialog(taskId, await suggestion(taskId));
    return;
  }
  if (confirmedRunCommand() !== command) {
    useRunTerminalStore.getState().openDialog(taskId, command, true);
    return;
  }
  try {
    await launchRun(taskId, command);
  } catch (error) {
    addToast(runStartFailureText(error), "error");
  }
}

export async function stopRun(taskId: string): Promise<void> {
  const run = useRunTerminalStore.getState().getSession(taskId);
  if (!run) return;
  await abortStage(run.sessionId).catch(() => {});
  useRunTerminalStore.getState().markExited(taskId);
}

/** Runs the ended session's command again in a fresh session, on a cleared screen. */
export async function restartRun(taskId: string): Promise<void> {
  const run = useRunTerminalStore.getState().getSession(taskId);
  if (!run || run.alive) return;
  terminalPool.resetScrollback(runPaneId(taskId));
  forgetSessionSize(run.sessionId);
  try {
    await launchRun(taskId, run.command);
  } catch (error) {
    addToast(runStartFailureText(error), "error");
  }
}
