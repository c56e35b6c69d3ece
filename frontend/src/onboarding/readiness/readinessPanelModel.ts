// What the readiness panel shows from its checks and its own actions: which blocks appear and
// the words and states of their buttons. Pure, so each state of the panel can be read alone.
import { MINIMUM_CLAUDE_VERSION, type SigninCheck, type VersionCheck } from "./claudeChecks";
import { deriveReadiness, ENVIRONMENT_ERROR_TEXTS, type Readiness, type ReadinessInputs } from "./readinessState";

export interface ReadinessActionsState {
  installing: boolean;
  installError: string | null;
  signinError: string | null;
  /** The sign-in terminal was opened at least once. */
  terminalOpened: boolean;
}

export interface RecheckButton {
  label: string;
  disabled: boolean;
}

export interface NotInstalledBlock {
  installing: boolean;
  installLabel: string;
  error: string | null;
}

export interface NotSignedInBlock {
  signinLabel: string;
  /** Offered once the builder may have signed in elsewhere: after the terminal opened or failed to. */
  recheck: RecheckButton | null;
  showTerminalHint: boolean;
  error: string | null;
}

export interface EnvironmentBlock {
  label: string;
  hint: string;
  detail: string | null;
  recheck: RecheckButton;
}

export interface VersionTooOldBlock {
  installed: string;
  minimum: string;
  recheck: RecheckButton;
}

export interface ReadinessPanel {
  readiness: Readiness;
  checking: boolean;
  notInstalled: NotInstalledBlock | null;
  notSignedIn: NotSignedInBlock | null;
  environment: EnvironmentBlock | null;
  tooOld: VersionTooOldBlock | null;
}

const signinRecheck = (checking: boolean, idle: string): RecheckButton => ({
  label: checking ? "Re-checking..." : idle,
  disabled: checking,
});

function environmentBlock(signin: SigninCheck | null, signinChecking: boolean): EnvironmentBlock | null {
  const texts = signin ? ENVIRONMENT_ERROR_TEXTS[signin.reason as keyof typeof ENVIRONMENT_ERROR_TEXTS] : undefined;
  if (!signin || !texts) return null;
  return {
    label: texts.label,
    hint: texts.hint,
    detail: signin.detail ? signin.detail : null,
    recheck: signinRecheck(signinChecking, "Re-check"),
  };
}

function tooOldBlock(version: VersionCheck | null, versionChecking: boolean): VersionTooOldBlock {
  return {
    installed: version?.installed ?? "unknown",
    minimum: version?.minimum ?? MINIMUM_CLAUDE_VERSION,
    recheck: { label: versionChecking ? "Re-checking version..." : "Re-check version", disabled: versionChecking },
  };
}

export function readinessPanel(checks: ReadinessInputs, actions: ReadinessActionsState): ReadinessPanel {
  const readiness = deriveReadiness(checks);
  const { installing, installError, signinError, terminalOpened } = actions;
  // Signing in by hand (no terminal could be opened) needs the re-check as much as the terminal does.
  const offerSigninRecheck = terminalOpened || signinError !== null;
  return {
    readiness,
    checking: readiness.checking,
    notInstalled:
      checks.installed === false
        ? {
            installing,
            installLabel: installing ? "Installing Claude Code..." : "Install Claude Code",
            error: installError,
          }
        : null,
    notSignedIn: readiness.notSignedIn
      ? {
          signinLabel: terminalOpened ? "Re-open sign-in Terminal" : "Sign in to Claude Code",
          recheck: offerSigninRecheck ? signinRecheck(checks.signinChecking, "I signed in — re-check") : null,
          showTerminalHint: terminalOpened && signinError === null,
          error: signinError,
        }
      : null,
    environment: readiness.environmentError ? environmentBlock(checks.signin, checks.signinChecking) : null,
    tooOld: readiness.tooOld ? tooOldBlock(checks.version, checks.versionChecking) : null,
  };
}
