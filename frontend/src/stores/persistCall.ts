// Persists a store change in the background: a failure is logged and reported,
// never undone in the store.
import { errorText } from "../commands/errors";
import { invokeCommand } from "../commands/invoke";
import { reportError } from "../reporting/crash";

export function persistCall(area: "chats" | "builds", operation: string, call: () => Promise<unknown>): void {
  const fail = (error: unknown) => {
    console.warn(`[${area}] IPC ${operation} failed: ${errorText(error) ?? ""}`);
    reportError({ category: `${area}.ipc.${operation}` }, error);
  };
  try {
    call().catch(fail);
  } catch (error) {
    fail(error);
  }
}

/** Asks for an owner's newest agent CLI session, else falls back to the record's. */
export async function latestClaudeSession(
  area: "chats" | "builds",
  ownerKind: "chat" | "build",
  ownerId: string,
  fallback: string | null,
): Promise<string | null> {
  try {
    const found = await invokeCommand<{ claudeSessionUuid?: string | null } | null>("get_latest_claude_session", {
      ownerKind,
      ownerId,
      stage: null,
    });
    return found?.claudeSessionUuid ?? fallback;
  } catch (error) {
    console.warn(`[${area}] IPC getLatestClaudeSession failed: ${errorText(error) ?? ""}`);
    reportError({ category: `${area}.ipc.getLatestClaudeSession` }, error);
    return fallback;
  }
}
