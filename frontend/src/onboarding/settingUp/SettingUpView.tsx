// The setting-up view: the agent CLI readiness gate first; once Claude Code is ready, the
// background set-up's live steps (or the recovery block when it failed), the base branch, the
// push and GitHub CLI cards of a project with a remote, and the continue button.
import { useEffect, useRef, useState } from "react";
import { Wordmark } from "../../ui/Wordmark";
import { recordBreadcrumb, reportMessage } from "../../reporting/crash";
import type { RepoInfo } from "../../stores/appStore";
import type { ExtractionStatus } from "../../stores/extractionStatusStores";
import { PublishReadinessCards } from "../../sync/readiness/PublishReadinessCards";
import type { PublishProbe } from "../../sync/readiness/useReadinessProbe";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { ReadinessGate, type ReadinessCommands } from "../readiness/ReadinessGate";
import type { SetupSettings } from "../setupHandlers";
import { BaseBranchSection } from "./BaseBranchSection";
import { SetupStepList } from "./SetupStepList";
import { FAILURE_MESSAGES, setupState, type FailureReason } from "./setupState";
import { useBaseBranches, type BranchCommands } from "./useBaseBranches";
import { useCompletionAfterSetup } from "./useCompletionAfterSetup";
import { useWorktreeAssets } from "./useWorktreeAssets";
import styles from "./SettingUpView.module.css";

/** How long Claude Code may be ready with no background run started before Continue unlocks anyway. */
export const NO_RUN_FALLBACK_MS = 20_000;

export interface SettingUpViewProps {
  repoInfo: RepoInfo | null;
  projectPath: string;
  profile: ExtractionStatus;
  design: ExtractionStatus;
  opsRules: ExtractionStatus;
  onAutoStart: () => Promise<void>;
  onRetry?: () => Promise<void>;
  onContinue: (settings: SetupSettings) => Promise<void>;
  onChangeRepository: () => void;
  /** Replacements of the commands the view's parts call, for tests. */
  commands?: {
    readiness?: Partial<ReadinessCommands>;
    branches?: Partial<BranchCommands>;
    detectAssets?: () => Promise<unknown>;
    publishProbe?: PublishProbe;
  };
}

/** Whether the value held continuously for the time given; false again as soon as it stops. */
function useHeldFor(value: boolean, ms: number): boolean {
  const [held, setHeld] = useState(false);
  useEffect(() => {
    setHeld(false);
    if (!value) return;
    const timer = setTimeout(() => setHeld(true), ms);
    return () => clearTimeout(timer);
  }, [value, ms]);
  return held;
}

function RecoveryBlock({
  reason,
  detail,
  onRetry,
}: {
  reason: FailureReason;
  detail: string | null;
  onRetry?: () => Promise<void>;
}) {
  const [retrying, setRetrying] = useState(false);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );
  const retry = () => {
    if (!onRetry || retrying) return;
    setRetrying(true);
    onRetry()
      .catch((error) => console.error("[setup] retry handler failed", error))
      .finally(() => {
        if (mounted.current) setRetrying(false);
      });
  };
  return (
    <div className={styles.recovery} role="alert">
      <Icon name="warning" color="warning" />
      <div className={styles.recoveryText}>
        <p>{FAILURE_MESSAGES[reason]}</p>
        {detail ? <p className={styles.detail}>{detail}</p> : null}
        <Button disabled={!onRetry} loading={retrying} onClick={retry}>
          Retry setup
        </Button>
      </div>
    </div>
  );
}

function WorkingOffline() {
  return (
    <section className={styles.offline} aria-labelledby="setup-offline-title">
      <Icon name="info" color="info" />
      <div>
        <h2 id="setup-offline-title" className={styles.sectionTitle}>
          Working offline
        </h2>
        <p className={styles.sectionText}>
          This folder isn't a git repository, so korvane works offline — tasks run locally without syncing. Run{" "}
          <code className={styles.code}>git init</code> and reconnect from Settings whenever you're ready.
        </p>
      </div>
    </section>
  );
}

export function SettingUpView(props: SettingUpViewProps) {
  const {
    repoInfo,
    projectPath,
    profile,
    design,
    opsRules,
    onAutoStart,
    onRetry,
    onContinue,
    onChangeRepository,
    commands = {},
  } = props;
  const [claudeReady, setClaudeReady] = useState(false);
  const [autoStarting, setAutoStarting] = useState(false);
  const [pushReady, setPushReady] = useState(true);
  const [continuing, setContinuing] = useState(false);
  const [branchText, setBranchText] = useState("");
  const [branchBlurred, setBranchBlurred] = useState(false);
  const [changingBranch, setChangingBranch] = useState(false);
  const readyOnce = useRef(false);
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  const isRepo = typeof repoInfo?.gitBranch === "string" && repoInfo.gitBranch !== "";
  const branches = useBaseBranches(isRepo, commands.branches);
  const worktreeAssets = useWorktreeAssets(commands.detectAssets);
  const completion = useCompletionAfterSetup();
  useEffect(() => {
    if (branches.preselected !== null) setBranchText(branches.preselected);
  }, [branches.preselected]);

  const allNotStarted =
    profile.status === "not_started" && design.status === "not_started" && opsRules.status === "not_started";
  const fallback = useHeldFor(claudeReady && allNotStarted, NO_RUN_FALLBACK_MS);
  const state = setupState({
    repoInfo,
    profile,
    design,
    opsRules,
    claudeReady,
    fallback,
    autoStarting,
    branch: { text: branchText, branches: branches.branches, loaded: branches.loaded, blurred: branchBlurred },
    pushReady,
    completion,
  });

  const entered = useRef(false);
  useEffect(() => {
    if (entered.current) return;
    entered.current = true;
    recordBreadcrumb("onboarding", "setup entered", {
      isRepo: state.isRepo,
      isOnline: state.isOnline,
      trackerCount: state.trackerCount,
    });
    // Once per mount, with what the view knew as it entered.
  }, []);
  useEffect(() => {
    if (state.opsFailed)
      reportMessage("onboarding", "setup instructions pass failed", "warning", {
        step: "ops_rules",
        reason: state.recovery ?? "unknown",
      });
    // Once each time the run turns failed; the reason is the one it failed with then.
  }, [state.opsFailed]);

  const onReady = () => {
    if (readyOnce.current) return;
    readyOnce.current = true;
    setClaudeReady(true);
    setAutoStarting(true);
    onAutoStart()
      .catch((error) => console.error("[setup] auto-start failed", error))
      .finally(() => {
        if (mounted.current) setAutoStarting(false);
      });
  };

  const proceed = () => {
    if (!state.canContinue || continuing) return;
    setContinuing(true);
    onContinue({ baseBranch: branchText.trim(), worktreeAssets })
      .catch((error) => console.error("[setup] continue handler failed", error))
      .finally(() => {
        if (mounted.current) setContinuing(false);
      });
  };

  const editingBranch = (branches.loaded && branches.branches.length === 0) || changingBranch;
  const recoveryDetail = state.folderMissing && !state.opsFailed && state.recovery === "unknown" ? profile.error : null;

  return (
    <main className={styles.view} data-testid="view-setting-up">
      <header className={styles.header}>
        <Wordmark />
        <h1 className={styles.heading}>{state.heading}</h1>
        <p className={styles.path}>{projectPath}</p>
        <Button variant="ghost" size="sm" onClick={onChangeRepository}>
          <Icon name="folder" color="inherit" />
          Change repository
        </Button>
      </header>

      {!claudeReady ? (
        <ReadinessGate repoInfo={repoInfo} projectPath={projectPath} onReady={onReady} commands={commands.readiness} />
      ) : (
        <>
          {state.recovery !== null ? (
            <RecoveryBlock reason={state.recovery} detail={recoveryDetail} onRetry={onRetry} />
          ) : (
            <SetupStepList steps={state.steps} />
          )}
          {state.isRepo ? (
            <BaseBranchSection
              text={branchText}
              branches={branches.branches}
              editing={editingBranch}
              error={state.branchError}
              onEdit={(text) => {
                setBranchText(text);
                setBranchBlurred(false);
              }}
              onLeave={() => setBranchBlurred(true)}
              onChange={() => setChangingBranch(true)}
            />
          ) : (
            <WorkingOffline />
          )}
          {state.isOnline ? (
            <div className={styles.cards}>
              <PublishReadinessCards
                projectPath={projectPath}
                onPushReadinessChange={setPushReady}
                probe={commands.publishProbe}
              />
            </div>
          ) : null}
        </>
      )}

      <div className={styles.continue}>
        <Button
          size="lg"
          variant={state.continueVariant}
          disabled={!state.canContinue || continuing}
          loading={state.readingInstructions}
          onClick={proceed}
        >
          {state.continueLabel}
        </Button>
        {!claudeReady ? <p className={styles.hint}>Install or sign in to Claude Code to continue.</p> : null}
        {state.caption ? (
          <p
            className={state.caption.warning ? styles.captionWarning : styles.caption}
            data-tone={state.caption.warning ? "warning" : undefined}
          >
            {state.caption.text}
          </p>
        ) : null}
      </div>
    </main>
  );
}
