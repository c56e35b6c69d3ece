// Fire-and-forget report of a front-end failure to the backend's log.
import { invokeCommand } from "./invoke";

export interface FrontendErrorReport {
  errorType: string;
  message: string;
  stack: string | null;
  componentStack: string | null;
}

export function reportFrontendError(report: FrontendErrorReport): void {
  try {
    invokeCommand("report_frontend_error", { ...report }).catch(() => {});
  } catch {
    // Nothing to do: this is the last line of reporting.
  }
}

/** Name, message and stack of anything thrown, with the given fallbacks. */
export function describeThrown(
  thrown: unknown,
  fallbackName: string,
  fallbackMessage?: string,
): Omit<FrontendErrorReport, "componentStack"> {
  const object = typeof thrown === "object" && thrown !== null ? (thrown as Record<string, unknown>) : null;
  const name = object && typeof object.name === "string" && object.name !== "" ? object.name : fallbackName;
  const message = object && typeof object.message === "string" ? object.message : (fallbackMessage ?? String(thrown));
  const stack = object && typeof object.stack === "string" ? object.stack : null;
  return { errorType: name, message, stack };
}
