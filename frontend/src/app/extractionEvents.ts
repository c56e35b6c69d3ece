// A background set-up run's status event laid over the status held so far.
import type { ExtractionStatus } from "../stores/extractionStatusStores";
import { toExtractionStatus } from "../stores/extractionStatusStores";

export interface ExtractionStatusEvent {
  status?: unknown;
  error?: unknown;
  sessionId?: unknown;
}

export function applyExtractionEvent(
  previous: ExtractionStatus,
  payload: ExtractionStatusEvent | null,
  now: Date,
): ExtractionStatus {
  const incoming = toExtractionStatus(payload);
  const finished = incoming.status === "completed" || incoming.status === "failed";
  return {
    ...previous,
    status: incoming.status,
    error: incoming.error,
    sessionId: incoming.sessionId ?? previous.sessionId,
    completedAt: finished ? now.toISOString() : previous.completedAt,
  };
}

/** True when this event starts the run (it was not running before). */
export const startsRun = (previous: ExtractionStatus, next: ExtractionStatus): boolean =>
  next.status === "running" && previous.status !== "running";
