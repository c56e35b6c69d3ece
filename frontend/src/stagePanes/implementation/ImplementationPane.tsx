// The implementation stage's pane: the agent's terminal beside the intel column, the phase approval
// bar, the banners of the run, and the builder's start, resume, abort, feedback and advance.
import { useMemo, useRef, useState } from "react";
import { gatePolicyOf } from "../../autonomy/gatePolicy";
import { AgentFailureCard } from "../../autonomy/AgentFailureCard";
import { LongRunWarning } from "../../autonomy/LongRunWarning";
import { approvePhase, approveStage, getLatestClaudeSession, requestChanges, requestPhaseChanges, startStageAgent, abortStage, updateStage } from "../../commands/api/stages";
import { displayError, isSyncConflict, isWorktreeDriftRecovered } from "../../commands/errors";
import { useBackendEvent } from "../../events/useBackendEvent";
import { reportError } from "../../reporting/crash";
import { startStageAgentWithToast, findRunningStageSession } from "../../sessions/stageAgents";
import { listSessions } from "../../sessions/useSessionHub";
import { useStageRun } from "../../sessions/useStageRun";
import { useAppStore } from "../../stores/appStore";
import { useStageRunStore } from "../../stores/stageRunStore";
import { useTaskStore } from "../../stores/taskStore";
import { driftNotice, loopBackActive, phaseCommitBlocked, phaseFeedback } from "../../tasks/eventDerivations";
import { LONG_RUN_WARNING_MS, stageLabel } from "../../tasks/stages";
import { approvalState } from "../../tasks/taskState";
import type { TaskRecord } from "../../tasks/types";
import { useTask } from "../../tasks/useTask";
import { CancelTaskDialog } from "../../taskActions/CancelTaskDialog";
import { RequestChangesDialog } from "../../taskActions/RequestChangesDialog";
import { FollowUpLinks } from "../../taskPage/FollowUpLinks";
import { SessionEndedBanner } from "../../taskPage/SessionEndedBanner";
import { StageNavBar, type StageNavBarProps } from "../../taskPage/StageNavBar";
import { StageSplit } from "../../taskPage/StageSplit";
import { StageStatusCard } from "../../taskPage/StageStatusCard";
import { StageTerminal } from "../../taskPage/StageTerminal";
import { toastStageFailure } from "../../taskPage/stageFailure";
import type { StagePaneProps } from "../../taskPage/stagePaneProps";
import { isStage } from "../../tasks/stages";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { RunCommandDialog } from "../runTerminal/RunCommandDialog";
import { LoopBackBanner, PhaseCommitBlockedBanner, WorktreeDriftNotice } from "./ImplementationBanners";
import { IntelTabs } from "./IntelTabs";
import { isFinished, loopBackEntries, phaseCounts, phasePlan, phaseStatusOf, phaseTitle, progressReport, STAGE, stageAfterImplementation, withProgress } from "./implementationModel";
import { useManualTestChecksStore } from "./manualTestChecksStore";
import { PhaseApprovalBar, useFeedbackDraft } from "./PhaseApprovalBar";
import { useImplementationView, useViewFollowsSessions } from "./useImplementationView";
import { StageRunState } from "../runState/StageRunState";
import styles from "./ImplementationPane.module.css";

const ARMED = new Set(["awaiting_approval", "changes_requested"]);
const REVISION_TOOLTIP = "Revision in progress \u2014 wait for the agent to finish";

type Payload = Record<string, unknown>;
const forTask = (payload: unknown, taskId: string) => (payload as Payload | null)?.taskId === taskId;

/** The lineage links, only for a task that follows from another or is followed up by one. */
function lineage(task: TaskRecord) {
  const followsFrom = typeof task.followsFrom === "string" && task.followsFrom !== "" ? task.followsFrom : null;
  const by = task.followedUpBy;
  const followedUp = Array.isArray(by) ? by.length > 0 : typeof by === "string" && by !== "";
  if (!followsFrom && !followedUp) return undefined;
  return <FollowUpLinks taskId={task.id} followsFrom={followsFrom} followedUpBy={task.followedUpBy} />;
}

type NavProps = Pick<StagePaneProps, "onStageClick" | "viewingStage" | "archived"> & Pick<StageNavBarProps, "hideControls" | "terminal" | "actions"> & { task: TaskRecord };

function ImplementationNav({ task, ...rest }: NavProps) {
  return (
    <StageNavBar
      {...rest}
      taskId={task.id}
      currentStage={isStage(task.stage) ? task.stage : STAGE}
      workflowStages={task.workflow?.stages ?? null}
      taskTitle={task.title}
      lineage={lineage(task)}
      task={task}
    />
  );
}

export function ImplementationPane(props: StagePaneProps) {
  const { task } = useTask(props.taskId);
  if (!task) {
    return (
      <div className={styles.pane} data-testid="stage-pane" data-stage={STAGE}>
        <StageStatusCard taskId={props.taskId} stage={STAGE} readOnly={props.readOnly} />
      </div>
    );
  }
  return props.readOnly ? <ImplementationRecord {...props} task={task} /> : <LiveImplementation {...props} loaded={task} />;
}

/** Implementation viewed after the task moved on: the intel column as a record, without actions. */
function ImplementationRecord({ task, onStageClick, viewingStage, archived }: StagePaneProps & { task: TaskRecord }) {
  return (
    <div className={styles.pane} data-testid="stage-pane" data-stage={STAGE} data-read-only="true">
      <ImplementationNav task={task} onStageClick={onStageClick} viewingStage={viewingStage} archived={archived} hideControls />
      <div className={styles.record}>
        <IntelTabs task={task} readOnly />
      </div>
    </div>
  );
}

function LiveImplementation({ taskId, onStageClick, viewingStage, archived, loaded }: StagePaneProps & { loaded: TaskRecord }) {
  const run = useStageRun(taskId, STAGE);
  const { task: fresh, refetch } = useTask(taskId);
  const task = fresh ?? loaded;
  const summary = useTaskStore((state) => state.tasks[taskId]);
  const active = useAppStore((state) => state.activeTabId === taskId);
  const execution = useStageRunStore((state) => state.activeStages[taskId]);
  const [view, setView] = useImplementationView(taskId);

  const counts = phaseCounts(task);
  const phaseStatus = phaseStatusOf(task);
  const { awaitingApproval, pendingRevision } = approvalState(task);
  const finished = isFinished(task);
  // A plan without phases has its stage reviewed once the agent asks, as if its one phase were done.
  const workDone = counts.allDone || counts.unphased;
  const settled = workDone && awaitingApproval;
  const next = stageAfterImplementation(task);
  const plan = useMemo(() => phasePlan(task.body), [task.body]);
  const status = run.pty.status;
  const agentRunning = status === "running";

  const [resuming, setResuming] = useState(false);
  const [advancing, setAdvancing] = useState(false);
  const [retrying, setRetrying] = useState(false);
  const busyRef = useRef({ start: false, advance: false, retry: false });
  const starting = run.starting || resuming;

  useViewFollowsSessions({ taskId, view, setView, pty: run.pty, starting, settled });
  // A phase that awaits approval needs no agent: approving it starts the next phase's implementer,
  // so an ended session is no reason to resume, and the approval is the next step.
  const phaseAwaits = phaseStatus === "awaiting_approval";

  const reread = () => {
    refetch({ silent: true });
    void useTaskStore.getState().refresh();
  };
  const failed = (what: string, error: unknown) => {
    reportError({ category: `implementation.${what}`, extra: { taskId } }, error);
    if (isSyncConflict(error)) reread();
  };

  const register = (result: unknown) => {
    const sessionId = (result as { sessionId?: unknown } | null)?.sessionId;
    if (typeof sessionId === "string" && sessionId !== "") run.pty.register(sessionId, STAGE);
  };

  /** Runs a start of the agent in the pane's one start slot; its failure becomes the start error. */
  const startWith = async (what: string, launch: () => Promise<unknown>) => {
    if (busyRef.current.start || run.starting) return;
    busyRef.current.start = true;
    setResuming(true);
    run.setStartError(null);
    setView("terminal");
    try {
      register(await launch());
    } catch (error) {
      run.setStartError(displayError(error));
      failed(what, error);
    } finally {
      busyRef.current.start = false;
      setResuming(false);
    }
  };

  const start = () => {
    if (starting) return;
    setView("terminal");
    void run.start();
  };
  const resume = () =>
    void startWith("resume", async () => {
      const latest = (await getLatestClaudeSession("stage", taskId, STAGE)) as { claudeSessionUuid?: string } | null;
      return startStageAgent({ taskId, stage: STAGE, mode: "continue", resumeSessionId: latest?.claudeSessionUuid ?? null });
    });
  const continueAgent = (what: string) => startWith(what, () => startStageAgent({ taskId, stage: STAGE, mode: "continue" }));
  const abort = async () => {
    await run.abort();
    setView("terminal");
  };

  const advance = async () => {
    if (busyRef.current.advance) return;
    busyRef.current.advance = true;
    setAdvancing(true);
    try {
      const current = run.pty.sessionId;
      if (current) await abortStage(current).catch(() => {});
      await approveStage(taskId, STAGE);
      await updateStage(taskId, next);
      await startStageAgentWithToast(taskId, next);
    } catch (error) {
      // The backend reconciles a drifted worktree itself and reports back; the builder need not act.
      if (!isWorktreeDriftRecovered(error)) {
        toastStageFailure(error);
        failed("advance", error);
      }
    } finally {
      busyRef.current.advance = false;
      setAdvancing(false);
      reread();
    }
  };

  /** After feedback the agent picks the work up again, unless one of the task's sessions still runs. */
  const afterFeedback = async () => {
    reread();
    const sessions = await listSessions().catch(() => []);
    if (!findRunningStageSession(sessions, taskId)) await continueAgent("continue");
  };

  const approveCurrentPhase = async () => {
    const index = counts.current - 1;
    try {
      await approvePhase(taskId, index, useManualTestChecksStore.getState().snapshotForPersistence(taskId, index));
    } catch (error) {
      if (isSyncConflict(error)) toastStageFailure(error);
      failed("approve_phase", error);
      throw error;
    }
  };
  const sendPhaseFeedback = async (feedback: string) => {
    try {
      await requestPhaseChanges(taskId, counts.current - 1, feedback);
    } catch (error) {
      if (isSyncConflict(error)) toastStageFailure(error);
      failed("request_phase_changes", error);
      throw error;
    }
    await afterFeedback();
  };

  const block = finished ? null : phaseCommitBlocked(task);
  const retryCommit = async () => {
    if (busyRef.current.retry || !block) return;
    busyRef.current.retry = true;
    setRetrying(true);
    try {
      await approvePhase(taskId, block.phase ?? counts.current - 1, null);
    } catch (error) {
      run.setStartError(displayError(error));
      failed("retry_phase_commit", error);
    } finally {
      busyRef.current.retry = false;
      setRetrying(false);
      reread();
    }
  };

  const [dialogDraft, setDialogDraft] = useFeedbackDraft(taskId, "dialog");
  const submitStageFeedback = async (feedback: string) => {
    try {
      await requestChanges(taskId, feedback);
    } catch (error) {
      if (isSyncConflict(error)) toastStageFailure(error);
      failed("request_changes", error);
      throw error;
    }
    setDialogDraft(null);
    await afterFeedback();
  };

  useBackendEvent("mcp:phase-complete", reread);
  useBackendEvent("mcp:test-results", reread);
  useBackendEvent("mcp:manual-tests", reread);
  useBackendEvent("korvane:looped-back", reread);
  useBackendEvent("korvane:phase-changes-requested", (payload) => forTask(payload, taskId) && reread());
  useBackendEvent<Payload>("korvane:phase-approved", (payload) => {
    if (!forTask(payload, taskId)) return;
    reread();
    if (payload.isFinalPhase === true && gatePolicyOf(task.gatePolicies, STAGE) === "stop") void advance();
    else if (typeof payload.sessionId === "string" && payload.sessionId !== "") run.pty.register(payload.sessionId, STAGE);
  });
  useBackendEvent("korvane:worktree-drift-recovered", (payload) => {
    if (!forTask(payload, taskId)) return;
    reread();
    void continueAgent("drift_recovery");
  });
  useBackendEvent<Payload>("mcp:progress", (payload) => {
    if (!forTask(payload, taskId)) return;
    const report = progressReport(payload);
    if (!report) return;
    const hub = useStageRunStore.getState();
    if (withProgress(hub.getPhaseProgress(taskId), report.phase, report.percentage, report.description)) hub.setPhaseProgress(taskId, report.phase, report.percentage, report.description);
  });

  const cancelDialog = <CancelTaskDialog open={run.cancelDialogOpen} onClose={() => run.setCancelDialogOpen(false)} taskId={taskId} taskTitle={task.title} />;

  // A phase that waits on the builder keeps its approval bar in view even when no session is left (after a restart).
  const armed = phaseStatus !== null && ARMED.has(phaseStatus);
  if (view === "overview" && !awaitingApproval && !armed) {
    return (
      <div className={styles.pane} data-testid="stage-pane" data-stage={STAGE} data-view="overview">
        <StageStatusCard
          taskId={taskId}
          stage={STAGE}
          hasPriorRun={counts.completed > 0}
          agentRunning={agentRunning}
          busy={starting || advancing}
          onStart={start}
          onResume={resume}
          onAdvance={() => void advance()}
          onStageClick={onStageClick}
          viewingStage={viewingStage}
          lineage={lineage(task)}
          archived={archived}
        />
        {run.startError ? <StartError message={run.startError} /> : null}
        {cancelDialog}
      </div>
    );
  }

  const loopBack = loopBackActive(task);
  const lastLoopBack = loopBackEntries(task.loopBackHistory).at(-1);
  const drift = driftNotice(task, counts.current);
  const advanceLabel = `Advance to ${next === "release" ? "Release" : stageLabel(next)}`;
  const showAdvance = workDone && (awaitingApproval || pendingRevision);

  const actions = (
    <>
      <span className={styles.phaseLabel} data-testid="implementation-phase-label">{`Implementation \u00b7 Phase ${counts.current} of ${counts.total}`}</span>
      {showAdvance ? (
        <>
          <Button variant="ghost" size="sm" disabled={pendingRevision} title={pendingRevision ? REVISION_TOOLTIP : undefined} onClick={() => setDialogDraft({ shown: true, feedback: dialogDraft.feedback })}>
            Request Changes
          </Button>
          <Button variant="accent" size="sm" loading={advancing} disabled={pendingRevision} title={pendingRevision ? REVISION_TOOLTIP : undefined} onClick={() => void advance()} data-testid="advance-stage">
            <Icon name="arrow-r" size="sm" color="inherit" />
            {advanceLabel}
          </Button>
        </>
      ) : null}
      {agentRunning ? (
        <Button variant="ghost" size="sm" loading={run.aborting} aria-label="Abort implementation agent" onClick={() => void abort()}>
          <Icon name="stop" size="sm" color="inherit" />
          Abort
        </Button>
      ) : null}
      <Button variant="ghost" size="sm" onClick={() => run.setCancelDialogOpen(true)}>
        Cancel Task
      </Button>
    </>
  );

  const sessionOver = (status === "aborted" || status === "completed") && !finished && !settled && !phaseAwaits;
  const approvalBar =
    armed && phaseStatus ? (
      <PhaseApprovalBar
        taskId={taskId}
        phaseStatus={phaseStatus}
        counts={counts}
        title={phaseTitle(plan, counts.current)}
        nextStage={next}
        feedback={phaseFeedback(task, counts.current - 1)}
        onApprove={approveCurrentPhase}
        onSendFeedback={sendPhaseFeedback}
      />
    ) : null;

  return (
    <div className={styles.pane} data-testid="stage-pane" data-stage={STAGE} data-view="terminal" data-run-status={status}>
      <ImplementationNav task={task} onStageClick={onStageClick} viewingStage={viewingStage} archived={archived} terminal={finished} actions={actions} />
      {approvalBar}
      <div className={styles.banners}>
        {loopBack.active && lastLoopBack ? <LoopBackBanner entry={lastLoopBack} /> : null}
        {block ? <PhaseCommitBlockedBanner block={block} retrying={retrying} onRetry={() => void retryCommit()} /> : null}
        {run.startError ? <StartError message={run.startError} /> : null}
        {drift ? <WorktreeDriftNotice notice={drift} /> : null}
        {status === "failed" && !finished ? (
          <AgentFailureCard
            stage={STAGE}
            phase={counts.current}
            exitCode={run.pty.lastExitCode}
            retryAttempt={execution?.retryAttempt ?? null}
            maxRetries={(execution as { maxRetries?: number } | undefined)?.maxRetries ?? null}
            onRetry={resume}
            onViewLogs={() => {}}
            onAbortTask={() => run.setCancelDialogOpen(true)}
          />
        ) : null}
        {sessionOver ? <SessionEndedBanner stage={STAGE} onResume={resume} /> : null}
        <StageRunState taskId={taskId} stage={STAGE} run={run} awaitingBuilder={phaseAwaits || awaitingApproval} onOpenTerminal={() => setView("terminal")} />
        {agentRunning && summary?.mode === "autonomous" ? (
          <LongRunWarning stage={STAGE} elapsedMs={run.elapsedMs} expectedMs={LONG_RUN_WARNING_MS.implementation} onAbort={() => void abort()} />
        ) : null}
      </div>
      <StageSplit
        taskId={taskId}
        stage={STAGE}
        separatorLabel="Resize terminal and progress panels"
        terminal={<StageTerminal paneId={taskId} stage={STAGE} onData={(data) => void run.pty.write(data)} onResize={run.pty.resize} onTerminalReady={run.setTerminal} />}
        document={<IntelTabs task={task} readOnly={false} />}
      />
      {cancelDialog}
      <RequestChangesDialog
        open={dialogDraft.shown}
        onClose={() => setDialogDraft(null)}
        onSubmit={submitStageFeedback}
        taskTitle={task.title}
        stage={stageLabel(STAGE)}
        feedback={dialogDraft.feedback}
        onFeedbackChange={(feedback) => setDialogDraft({ shown: true, feedback })}
      />
      {active ? <RunCommandDialog taskId={taskId} active={active} /> : null}
    </div>
  );
}

function StartError({ message }: { message: string }) {
  return (
    <p role="alert" className={styles.error} data-testid="implementation-start-error">
      {`Failed to start implementation agent: ${message}`}
    </p>
  );
}
