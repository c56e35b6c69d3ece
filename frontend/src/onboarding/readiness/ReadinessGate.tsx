// The agent CLI readiness panel of the setting-up view: the set-up waits until Claude Code is
// installed, signed in and new enough, and the panel offers the way to each.
import { useEffect, useRef, useState } from "react";
import { checkClaudeAuthenticated, checkClaudeInstalled, checkClaudeVersion, installClaudeCode, openClaudeLoginInTerminal } from "../../commands/api/config";
import { errorText } from "../../commands/errors";
import { captureAnalyticsEvent } from "../../reporting/analytics";
import { recordBreadcrumb, reportMessage } from "../../reporting/crash";
import { useAppStore, type RepoInfo } from "../../stores/appStore";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { Spinner } from "../../ui/Spinner";
import { MINIMUM_CLAUDE_VERSION, signinOrFailure, versionOrFallback, type SigninCheck, type VersionCheck } from "./claudeChecks";
import { deriveReadiness, ENVIRONMENT_ERROR_TEXTS, INSTALL_NOT_VISIBLE, signinOpenFailureText } from "./readinessState";
import styles from "./ReadinessGate.module.css";

/** The five commands the gate calls; tests may replace any of them. */
export interface ReadinessCommands {
  checkInstalled: () => Promise<unknown>;
  checkAuthenticated: (projectPath: string) => Promise<unknown>;
  checkVersion: () => Promise<unknown>;
  install: () => Promise<unknown>;
  openLogin: (projectPath: string) => Promise<unknown>;
}

export interface ReadinessGateProps {
  repoInfo: RepoInfo | null;
  projectPath: string;
  /** Called once, the first time the agent CLI is installed, signed in and new enough. */
  onReady: () => void;
  commands?: Partial<ReadinessCommands>;
}

const BACKEND_COMMANDS: ReadinessCommands = {
  checkInstalled: checkClaudeInstalled,
  checkAuthenticated: checkClaudeAuthenticated,
  checkVersion: checkClaudeVersion,
  install: installClaudeCode,
  openLogin: openClaudeLoginInTerminal,
};

const CATEGORY = "onboarding";

const scannedInstalled = (info: RepoInfo | null): boolean | null => (typeof info?.hasClaude === "boolean" ? info.hasClaude : null);

export function ReadinessGate({ repoInfo, projectPath, onReady, commands }: ReadinessGateProps) {
  const latest = useRef({ run: { ...BACKEND_COMMANDS, ...commands }, onReady, projectPath });
  latest.current = { run: { ...BACKEND_COMMANDS, ...commands }, onReady, projectPath };

  const [installed, setInstalled] = useState<boolean | null>(() => scannedInstalled(repoInfo));
  const [signin, setSignin] = useState<SigninCheck | null>(null);
  const [signinChecking, setSigninChecking] = useState(false);
  const [version, setVersion] = useState<VersionCheck | null>(null);
  const [versionChecking, setVersionChecking] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [installError, setInstallError] = useState<string | null>(null);
  const [signinError, setSigninError] = useState<string | null>(null);
  const [terminalOpened, setTerminalOpened] = useState(false);

  const mounted = useRef(false);
  // A check's answer counts only while it is the newest of its kind.
  const signinRequest = useRef(0);
  const versionRequest = useRef(0);
  const openingTerminal = useRef(false);

  const checkSignin = async () => {
    const mine = ++signinRequest.current;
    setSigninChecking(true);
    const result = await signinOrFailure(latest.current.projectPath, latest.current.run.checkAuthenticated);
    if (!mounted.current || mine !== signinRequest.current) return;
    setSignin(result);
    setSigninChecking(false);
  };

  const checkVersion = async () => {
    const mine = ++versionRequest.current;
    setVersionChecking(true);
    const result = await versionOrFallback(latest.current.run.checkVersion);
    if (!mounted.current || mine !== versionRequest.current) return;
    setVersion(result);
    setVersionChecking(false);
  };

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const entered = useRef(false);
  useEffect(() => {
    if (entered.current) return;
    entered.current = true;
    recordBreadcrumb(CATEGORY, "claude readiness gate entered", { hasClaude: repoInfo?.hasClaude ?? null });
    // Without a scan to read it from, the back end says whether the CLI is there.
    if (installed !== null) return;
    latest.current.run.checkInstalled().then(
      (found) => mounted.current && setInstalled((now) => now ?? found === true),
      () => mounted.current && setInstalled((now) => now ?? false),
    );
  }, []);

  // A scan that finds the CLI later (another window installed it) is believed.
  const scanned = scannedInstalled(repoInfo);
  useEffect(() => {
    if (scanned === true) setInstalled(true);
  }, [scanned]);

  useEffect(() => {
    if (installed === true) {
      void checkSignin();
      void checkVersion();
    } else if (installed === false) {
      signinRequest.current += 1;
      versionRequest.current += 1;
      setSignin(null);
      setVersion(null);
      setSigninChecking(false);
      setVersionChecking(false);
    }
  }, [installed]);

  const readiness = deriveReadiness({ installed, signin, signinChecking, version, versionChecking });

  const confirmed = useRef(false);
  useEffect(() => {
    if (!readiness.ready || confirmed.current) return;
    confirmed.current = true;
    recordBreadcrumb(CATEGORY, "claude readiness confirmed", { step: "claude_readiness" });
    latest.current.onReady();
  }, [readiness.ready]);

  const lastBlock = useRef<string | null>(null);
  useEffect(() => {
    if (readiness.blockReason === lastBlock.current) return;
    lastBlock.current = readiness.blockReason;
    if (readiness.blockReason !== null) reportMessage(CATEGORY, "claude readiness blocked", "warning", { step: "claude_readiness", reason: readiness.blockReason });
  }, [readiness.blockReason]);

  const wasTooOld = useRef(false);
  useEffect(() => {
    if (readiness.tooOld && !wasTooOld.current)
      captureAnalyticsEvent("claude_version_gate_shown", { installed: version?.installed ?? null, minimum: MINIMUM_CLAUDE_VERSION, surface: "onboarding" });
    wasTooOld.current = readiness.tooOld;
  }, [readiness.tooOld]);

  const install = async () => {
    setInstallError(null);
    setInstalling(true);
    try {
      await latest.current.run.install();
      const found = await latest.current.run.checkInstalled();
      if (!mounted.current) return;
      if (found === true) {
        setInstalled(true);
        const app = useAppStore.getState();
        if (app.repoInfo) app.setRepoInfo({ ...app.repoInfo, hasClaude: true });
      } else {
        setInstallError(INSTALL_NOT_VISIBLE);
      }
    } catch (error) {
      if (mounted.current) setInstallError(errorText(error) ?? "");
    } finally {
      if (mounted.current) setInstalling(false);
    }
  };

  const signIn = async () => {
    // A second press while the first terminal is on its way would open two.
    if (openingTerminal.current) return;
    openingTerminal.current = true;
    setSigninError(null);
    try {
      await latest.current.run.openLogin(latest.current.projectPath);
      if (mounted.current) setTerminalOpened(true);
    } catch (error) {
      if (mounted.current) setSigninError(signinOpenFailureText(errorText(error) ?? "", latest.current.projectPath));
    } finally {
      openingTerminal.current = false;
    }
  };

  const environment = readiness.environmentError && signin ? ENVIRONMENT_ERROR_TEXTS[signin.reason as keyof typeof ENVIRONMENT_ERROR_TEXTS] : null;
  // Signing in by hand (no terminal could be opened) needs the re-check as much as the terminal does.
  const offerSigninRecheck = terminalOpened || signinError !== null;

  return (
    <section className={styles.panel} role="status" aria-labelledby="claude-readiness-title" data-testid="claude-readiness">
      <h2 id="claude-readiness-title" className={styles.title}>
        Before korvane can analyse your project
      </h2>
      <p className={styles.lead}>Claude Code is required. korvane runs every step through Claude Code with your account.</p>

      {readiness.checking ? (
        <p className={styles.checking}>
          <Spinner size="sm" />
          Checking your Claude Code sign-in...
        </p>
      ) : null}

      {installed === false ? (
        <div className={styles.block} data-block="not_installed">
          <p className={styles.blockTitle}>
            <Icon name="warning" size="sm" color="warning" />
            Claude Code not installed
          </p>
          <div className={styles.actions}>
            <Button loading={installing} onClick={() => void install()}>
              {installing ? "Installing Claude Code..." : "Install Claude Code"}
            </Button>
          </div>
          {installError !== null ? (
            <p className={styles.error} role="alert">
              {installError}
            </p>
          ) : null}
        </div>
      ) : null}

      {readiness.notSignedIn ? (
        <div className={styles.block} data-block="not_signed_in">
          <p className={styles.blockTitle}>
            <Icon name="warning" size="sm" color="warning" />
            Installed, not signed in
          </p>
          <div className={styles.actions}>
            <Button onClick={() => void signIn()}>{terminalOpened ? "Re-open sign-in Terminal" : "Sign in to Claude Code"}</Button>
            {offerSigninRecheck ? (
              <Button variant="secondary" disabled={signinChecking} onClick={() => void checkSignin()}>
                {signinChecking ? "Re-checking..." : "I signed in — re-check"}
              </Button>
            ) : null}
          </div>
          {terminalOpened && signinError === null ? (
            <p className={styles.hint}>Complete sign-in in the Terminal window we opened, then come back and re-check.</p>
          ) : null}
          {signinError !== null ? (
            <p className={styles.error} role="alert">
              {signinError}
            </p>
          ) : null}
        </div>
      ) : null}

      {environment && signin ? (
        <div className={styles.block} data-block="environment_error">
          <p className={styles.blockTitle}>
            <Icon name="warning" size="sm" color="warning" />
            {environment.label}
          </p>
          <p className={styles.hint}>{environment.hint}</p>
          {signin.detail ? <p className={styles.detail}>{signin.detail}</p> : null}
          <div className={styles.actions}>
            <Button variant="secondary" disabled={signinChecking} onClick={() => void checkSignin()}>
              {signinChecking ? "Re-checking..." : "Re-check"}
            </Button>
          </div>
        </div>
      ) : null}

      {readiness.tooOld ? (
        <div className={styles.block} data-block="version_too_old">
          <p className={styles.blockTitle}>
            <Icon name="warning" size="sm" color="warning" />
            Installed, but version needs updating
          </p>
          <p className={styles.hint}>
            {"Installed: "}
            <span className={styles.version}>{version?.installed ?? "unknown"}</span>
            {". korvane needs "}
            <span className={styles.version}>{version?.minimum ?? MINIMUM_CLAUDE_VERSION}</span>
            {" or newer. Update Claude Code by running "}
            <code className={styles.code}>claude update</code>
            {" in your terminal, then re-check."}
          </p>
          <div className={styles.actions}>
            <Button variant="secondary" disabled={versionChecking} onClick={() => void checkVersion()}>
              {versionChecking ? "Re-checking version..." : "Re-check version"}
            </Button>
          </div>
        </div>
      ) : null}

      <p className={styles.footer}>Analysis starts automatically once Claude Code is ready.</p>
    </section>
  );
}
