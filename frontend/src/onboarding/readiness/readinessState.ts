// What the readiness panel derives from its checks: ready or not, what blocks, and the texts of each block.
import type { SigninCheck, SigninReason, VersionCheck } from "./claudeChecks";

export interface ReadinessInputs {
  /** Null while not yet known (no project scan to read it from). */
  installed: boolean | null;
  signin: SigninCheck | null;
  signinChecking: boolean;
  version: VersionCheck | null;
  versionChecking: boolean;
}

export type BlockReason = "not_installed" | "version_too_old" | "not_signed_in" | "environment_error";

export interface Readiness {
  tooOld: boolean;
  ready: boolean;
  checking: boolean;
  notSignedIn: boolean;
  environmentError: boolean;
  blockReason: BlockReason | null;
}

const ENVIRONMENT_REASONS = new Set<SigninReason>(["spawn_failed", "timeout", "unknown"]);

export function deriveReadiness({
  installed,
  signin,
  signinChecking,
  version,
  versionChecking,
}: ReadinessInputs): Readiness {
  const isInstalled = installed === true;
  const tooOld = isInstalled && version?.verdict === "tooOld";
  const settled = isInstalled && !signinChecking && signin !== null && !signin.authenticated;
  const notSignedIn = settled && signin.reason === "unauthenticated";
  const environmentError = settled && ENVIRONMENT_REASONS.has(signin.reason);
  // The version is waited for too: a sign-in answer that comes first must not let a too-old CLI through.
  // A failed version check still ends as an answer ("unknown"), so this never waits for ever.
  const ready = isInstalled && signin?.authenticated === true && version !== null && !versionChecking && !tooOld;
  // Until the scan says whether the CLI is there, the panel waits as it does for a check.
  const checking = installed === null || (isInstalled && (signinChecking || signin === null || versionChecking));
  let blockReason: BlockReason | null = null;
  if (installed === false) blockReason = "not_installed";
  else if (tooOld) blockReason = "version_too_old";
  else if (notSignedIn) blockReason = "not_signed_in";
  else if (environmentError) blockReason = "environment_error";
  return { tooOld, ready, checking, notSignedIn, environmentError, blockReason };
}

export const ENVIRONMENT_ERROR_TEXTS: Record<"spawn_failed" | "timeout" | "unknown", { label: string; hint: string }> =
  {
    spawn_failed: {
      label: "Installed, but korvane could not start Claude Code",
      hint: "korvane found Claude Code but could not launch it. Confirm the CLI runs from your terminal, then re-check.",
    },
    timeout: {
      label: "Installed, but Claude Code did not respond",
      hint: "The sign-in check timed out. Confirm Claude Code responds from your terminal, then re-check.",
    },
    unknown: {
      label: "Installed, but the sign-in check could not be read",
      hint: "korvane could not read Claude Code's response. Try again, and if it persists, restart the CLI, then re-check.",
    },
  };

export const INSTALL_NOT_VISIBLE =
  "Installer finished but the CLI is still not visible to korvane. Close and reopen korvane, then return here.";

/** The path as one word for a POSIX shell: in single quotes, each single quote inside written as '\''. */
export function shellQuoted(path: string): string {
  return `'${path.replaceAll("'", "'\\''")}'`;
}

export const manualSigninCommand = (projectPath: string) => `cd ${shellQuoted(projectPath)} && claude /login`;

/**
 * What the panel shows when the sign-in terminal could not be opened. The back end marks the case
 * where no terminal can be opened at all (no emulator found) with "UNSUPPORTED_PLATFORM"; the
 * builder then gets the command to run by hand. Any other failure is shown as it came.
 */
export function signinOpenFailureText(message: string, projectPath: string): string {
  if (!message.includes("UNSUPPORTED_PLATFORM")) return message;
  return `Open your terminal in this project and run:\n\n${manualSigninCommand(projectPath)}`;
}
