// The two process-wide switches of the reporting channels; they only ever turn on.

let crashReady = false;
let analyticsReady = false;

export const isCrashReportingReady = (): boolean => crashReady;
export const isAnalyticsReady = (): boolean => analyticsReady;

export function markCrashReportingReady(): void {
  crashReady = true;
}

export function markAnalyticsReady(): void {
  analyticsReady = true;
}
