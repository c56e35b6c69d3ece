// Crash reports, breadcrumbs and structured logs. Every function is a no-op until
// the channel is initialised and never throws to its caller.
import { getAnalyticsClient, getCrashClient, type CrashEvent, type CrashLevel } from "./clients";
import { isAnalyticsReady, isCrashReportingReady, markCrashReportingReady } from "./flags";
import { identityDistinctId, type IdentityRecord } from "./identity";
import { replacePaths, scrubText, scrubValue } from "./scrub";
import { crashReportDsn, RELEASE_TAG } from "./settings";

export interface ReportContext {
  category: string;
  extra?: Record<string, unknown>;
  /** Tags beside the category, such as the surface a failure showed on. */
  tags?: Record<string, string>;
}

function quietly(run: () => void): void {
  try {
    run();
  } catch {
    // Reporting must never break the thing being reported.
  }
}

function mentionsSessionNotFound(event: CrashEvent): boolean {
  if (typeof event.message === "string" && event.message.includes("Session not found")) return true;
  return (event.exception?.values ?? []).some(
    (v) => typeof v.value === "string" && v.value.includes("Session not found"),
  );
}

/** The hook applied to every crash event before it is sent; null drops it. */
export function beforeSendCrashEvent(event: CrashEvent): CrashEvent | null {
  if (mentionsSessionNotFound(event)) return null;
  if (typeof event.message === "string") event.message = scrubText(event.message);
  if (event.extra !== undefined) event.extra = scrubValue(event.extra) as Record<string, unknown>;
  if (event.contexts !== undefined) event.contexts = scrubValue(event.contexts) as Record<string, unknown>;
  for (const value of event.exception?.values ?? []) {
    if (typeof value.value === "string") value.value = replacePaths(value.value);
  }
  return event;
}

let started = false;

export function initCrashReporting(): void {
  if (started) return;
  const client = getCrashClient();
  const dsn = crashReportDsn();
  if (!client || dsn === "") return;
  started = true;
  quietly(() => {
    client.init({
      dsn,
      environment: "production",
      release: RELEASE_TAG,
      tracesSampleRate: 0.1,
      replaysSessionSampleRate: 0,
      replaysOnErrorSampleRate: 0,
      enableLogs: true,
      browserTracing: true,
      beforeSend: beforeSendCrashEvent,
    });
    markCrashReportingReady();
  });
}

/** Tags crash reports with the analytics session when both channels run. */
export function tagAnalyticsSession(): void {
  if (!isCrashReportingReady() || !isAnalyticsReady()) return;
  quietly(() => {
    const sessionId = getAnalyticsClient()?.get_session_id();
    if (sessionId) getCrashClient()?.setTag("posthog_session_id", sessionId);
  });
}

export function reportError(context: ReportContext, error: unknown): void {
  if (!isCrashReportingReady()) return;
  quietly(() =>
    getCrashClient()?.captureException(error, {
      tags: { ...context.tags, category: context.category },
      extra: context.extra,
    }),
  );
}

export function recordBreadcrumb(category: string, message: string, data?: Record<string, unknown>): void {
  if (!isCrashReportingReady()) return;
  tagAnalyticsSession();
  quietly(() => {
    const client = getCrashClient();
    if (!client) return;
    const safeMessage = scrubText(message);
    const safeData = data === undefined ? undefined : (scrubValue(data) as Record<string, unknown>);
    client.addBreadcrumb({ category, message: safeMessage, level: "info", data: safeData });
    client.log("info", safeMessage, { category, ...safeData });
  });
}

const LOG_LEVELS = new Set<CrashLevel>(["fatal", "error", "warning", "debug"]);

export function reportMessage(
  category: string,
  message: string,
  level: CrashLevel = "warning",
  extra?: Record<string, unknown>,
): void {
  if (!isCrashReportingReady()) return;
  tagAnalyticsSession();
  quietly(() => {
    const client = getCrashClient();
    if (!client) return;
    client.captureMessage(message, { level, tags: { category }, extra });
    const logLevel: CrashLevel = LOG_LEVELS.has(level) ? level : "info";
    const safeExtra = extra === undefined ? undefined : (scrubValue(extra) as Record<string, unknown>);
    client.log(logLevel, scrubText(message), { category, ...safeExtra });
  });
}

export function setCrashUserFromIdentity(identity: IdentityRecord | null | undefined): void {
  if (!isCrashReportingReady()) return;
  const id = identityDistinctId(identity);
  if (id) quietly(() => getCrashClient()?.setUser({ id }));
  tagAnalyticsSession();
}

export function setCrashUserFromDistinctId(distinctId: string | null | undefined): void {
  if (!isCrashReportingReady()) return;
  if (distinctId) quietly(() => getCrashClient()?.setUser({ id: distinctId }));
  tagAnalyticsSession();
}
