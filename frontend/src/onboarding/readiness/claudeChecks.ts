// The agent CLI's version and sign-in answers, read defensively, with the records a failed check stands for.
import { checkClaudeAuthenticated, checkClaudeVersion } from "../../commands/api/config";
import { errorText } from "../../commands/errors";

/** The oldest agent CLI korvane launches; the back end compares against the same value. */
export const MINIMUM_CLAUDE_VERSION = "2.1.98";
/** Below this the CLI works, but the status bar offers an update. */
export const RECOMMENDED_CLAUDE_VERSION = "2.1.196";

export type VersionVerdict = "ok" | "tooOld" | "unknown";

export interface VersionCheck {
  verdict: VersionVerdict;
  installed: string | null;
  minimum: string;
  recommended: string;
  belowRecommended: boolean;
}

export type SigninReason = "ok" | "unauthenticated" | "spawn_failed" | "timeout" | "unknown";

export interface SigninCheck {
  authenticated: boolean;
  reason: SigninReason;
  detail?: string | null;
}

export const FALLBACK_VERSION_CHECK: VersionCheck = {
  verdict: "unknown",
  installed: null,
  minimum: MINIMUM_CLAUDE_VERSION,
  recommended: RECOMMENDED_CLAUDE_VERSION,
  belowRecommended: false,
};

const VERDICTS = new Set<string>(["ok", "tooOld", "unknown"]);
const REASONS = new Set<string>(["ok", "unauthenticated", "spawn_failed", "timeout", "unknown"]);

const text = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

/** An answer of another shape counts as "unknown" field by field: it never blocks, and never offers an update. */
export function readVersionCheck(answer: unknown): VersionCheck {
  const record = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  const verdict =
    typeof record.verdict === "string" && VERDICTS.has(record.verdict) ? (record.verdict as VersionVerdict) : "unknown";
  return {
    verdict,
    installed: text(record.installed),
    minimum: text(record.minimum) ?? MINIMUM_CLAUDE_VERSION,
    recommended: text(record.recommended) ?? RECOMMENDED_CLAUDE_VERSION,
    belowRecommended: record.belowRecommended === true,
  };
}

/** Signed in only when the answer says so in so many words. */
export function readSigninCheck(answer: unknown): SigninCheck {
  const record = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  const reason =
    typeof record.reason === "string" && REASONS.has(record.reason) ? (record.reason as SigninReason) : "unknown";
  const authenticated = record.authenticated === true && reason === "ok";
  return {
    authenticated,
    reason: authenticated ? "ok" : reason === "ok" ? "unknown" : reason,
    detail: text(record.detail),
  };
}

export const signinFailure = (error: unknown): SigninCheck => ({
  authenticated: false,
  reason: "unknown",
  detail: errorText(error) ?? "",
});

/** The version check; a failed call gives the fallback record. */
export async function versionOrFallback(check: () => Promise<unknown> = checkClaudeVersion): Promise<VersionCheck> {
  try {
    return readVersionCheck(await check());
  } catch {
    return FALLBACK_VERSION_CHECK;
  }
}

/** The sign-in check of the project's folder; a failed call gives an "unknown" answer with the error as its detail. */
export async function signinOrFailure(
  projectPath: string,
  check: (projectPath: string) => Promise<unknown> = checkClaudeAuthenticated,
): Promise<SigninCheck> {
  try {
    return readSigninCheck(await check(projectPath));
  } catch (error) {
    return signinFailure(error);
  }
}
