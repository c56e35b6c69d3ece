// The words of the run banners: stage names, ages and durations.

export const capitalised = (stage: string): string => (stage ? stage[0].toUpperCase() + stage.slice(1) : stage);

/** Whole units, rounded down. */
export function ageText(ms: number): string {
  const minutes = Math.floor(Math.max(0, ms) / 60_000);
  if (minutes < 1) return "just now";
  if (minutes < 60) return minutes === 1 ? "1 min ago" : `${minutes} min ago`;
  const hours = Math.floor(minutes / 60);
  return hours === 1 ? "1 hr ago" : `${hours} hr ago`;
}

export function durationText(ms: number): string {
  const minutes = Math.floor(Math.max(0, ms) / 60_000);
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours} hr` : `${hours} hr ${rest} min`;
}

export function failureTitle(stage: string, phase?: number | null): string {
  return phase === undefined || phase === null
    ? `${capitalised(stage)} agent failed`
    : `${capitalised(stage)} phase ${phase} failed`;
}

export function retryText(retryAttempt?: number | null, maxRetries?: number | null): string | null {
  if (typeof retryAttempt !== "number" || typeof maxRetries !== "number") return null;
  return retryAttempt >= maxRetries ? "All retries exhausted" : `Retry ${retryAttempt}/${maxRetries} failed`;
}

export const failureReason = (exitCode?: number | null): string =>
  typeof exitCode === "number" ? `Exited with code ${exitCode}` : "Aborted by user";
