// The readiness panel's checks of the agent CLI and the builder's install and sign-in actions:
// the state they leave, kept current while the panel is shown and answered only while it is.
import { useEffect, useRef, useState } from "react";
import {
  checkClaudeAuthenticated,
  checkClaudeInstalled,
  checkClaudeVersion,
  installClaudeCode,
  openClaudeLoginInTerminal,
} from "../../commands/api/config";
import { errorText } from "../../commands/errors";
import { recordBreadcrumb } from "../../reporting/crash";
import { useAppStore, type RepoInfo } from "../../stores/appStore";
import { signinOrFailure, versionOrFallback, type SigninCheck, type VersionCheck } from "./claudeChecks";
import type { ReadinessActionsState } from "./readinessPanelModel";
import { INSTALL_NOT_VISIBLE, signinOpenFailureText, type ReadinessInputs } from "./readinessState";

/** The five commands the gate calls; tests may replace any of them. */
export interface ReadinessCommands {
  checkInstalled: () => Promise<unknown>;
  checkAuthenticated: (projectPath: string) => Promise<unknown>;
  checkVersion: () => Promise<unknown>;
  install: () => Promise<unknown>;
  openLogin: (projectPath: string) => Promise<unknown>;
}

const BACKEND_COMMANDS: ReadinessCommands = {
  checkInstalled: checkClaudeInstalled,
  checkAuthenticated: checkClaudeAuthenticated,
  checkVersion: checkClaudeVersion,
  install: installClaudeCode,
  openLogin: openClaudeLoginInTerminal,
};

export const READINESS_CATEGORY = "onboarding";

const scannedInstalled = (info: RepoInfo | null): boolean | null =>
  typeof info?.hasClaude === "boolean" ? info.hasClaude : null;

export interface ReadinessChecks {
  checks: ReadinessInputs;
  actions: ReadinessActionsState;
  checkSignin: () => Promise<void>;
  checkVersion: () => Promise<void>;
  install: () => Promise<void>;
  signIn: () => Promise<void>;
}

export function useReadinessChecks(
  repoInfo: RepoInfo | null,
  projectPath: string,
  commands: Partial<ReadinessCommands> | undefined,
): ReadinessChecks {
  const latest = useRef({ run: { ...BACKEND_COMMANDS, ...commands }, projectPath });
  latest.current = { run: { ...BACKEND_COMMANDS, ...commands }, projectPath };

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
    recordBreadcrumb(READINESS_CATEGORY, "claude readiness gate entered", { hasClaude: repoInfo?.hasClaude ?? null });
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

  return {
    checks: { installed, signin, signinChecking, version, versionChecking },
    actions: { installing, installError, signinError, terminalOpened },
    checkSignin,
    checkVersion,
    install,
    signIn,
  };
}
