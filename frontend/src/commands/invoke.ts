// The one road from the front end to the backend's commands.
import { bridge } from "../bridge/bridge";
import { getCrashClient } from "../reporting/clients";
import { isCrashReportingReady } from "../reporting/flags";

export type CommandArgs = Record<string, unknown>;

/**
 * Calls a command by name. Resolves with its JSON untouched; rejects with the
 * backend's error exactly. No retry, no time-out, no validation.
 */
export function invokeCommand<T = unknown>(name: string, args?: CommandArgs): Promise<T> {
  let raw: Promise<T> | null = null;
  const run = (): Promise<T> => (raw ??= bridge().invoke<T>(name, args));
  const client = isCrashReportingReady() ? getCrashClient() : null;
  if (!client) return run();
  try {
    return client.startSpan({ name: `ipc.${name}`, op: "ipc", forceTransaction: true }, run);
  } catch {
    // A span that fails to start never fails the call, nor sends it twice.
    return run();
  }
}
