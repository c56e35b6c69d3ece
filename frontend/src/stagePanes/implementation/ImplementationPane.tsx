// The implementation stage's pane: the agent's terminal beside the intel column, the phase approval
// bar, the banners of the run, and the builder's start, resume, abort, feedback and advance.
import { useMemo } from "react";
import { useStageRun, type StageRun } from "../../sessions/useStageRun";
import { useAppStore } from "../../stores/appStore";
import { useTaskStore } from "../../stores/taskStore";
import { phaseFeedback } from "../../tasks/eventDerivations";
import { stageLabel } from "../../tasks/stages";
import type { TaskRecord } from "../../tasks/types";
import { useTask } from "../../tasks/useTask";
import { CancelTaskDialog } from "../../taskActions/CancelTaskDialog";
import { RequestChangesDialog } from "../../taskActions/RequestChangesDialog";
import { FollowUpLinks } from "../../taskPage/FollowUpLinks";
import { StageNavBar, type StageNavBarProps } from "../../taskPage/StageNavBar";
import { StageSplit } from "../../taskPage/StageSplit";
import { StageStatusCard } from "../../taskPage/StageStatusCard";
import { StageTerminal } from "../../taskPage/StageTerminal";
import type { StagePaneProps } from "../../taskPage/stagePaneProps";
import { isStage } from "../../tasks/stages";
import { RunCommandDialog } from "../runTerminal/RunCommandDialog";
import { ImplementationHeaderActions } from "./ImplementationHeaderActions";
import { ImplementationRunBanners, StartError } from "./ImplementationRunBanners";
import { IntelTabs } from "./IntelTabs";
import { phasePlan, phaseTitle, STAGE } from "./implementationModel";
import { liveImplementation, type LiveImplementation as LiveShown } from "./liveImplementationModel";
import { PhaseApprovalBar } from "./PhaseApprovalBar";
import { useImplementationActions, type ImplementationActions } from "./useImplementationActions";
import { useImplementationEvents } from "./useImplementationEvents";
import { useImplementationView, useViewFollowsSessions } from "./useImplementationView";
import styles from "./ImplementationPane.module.css";

/** The lineage links, only for a task that follows from another or is followed up by one. */
function lineage(task: TaskRecord) {
  const followsFrom = typeof task.followsFrom === "string" && task.followsFrom !== "" ? task.followsFrom : null;
  const by = task.followedUpBy;
  const followedUp = Array.isArray(by) ? by.length > 0 : typeof by === "string" && by !== "";
  if (!followsFrom && !followedUp) return undefined;
  return <FollowUpLinks taskId={task.id} followsFrom={followsFrom} followedUpBy={task.followedUpBy} />;
}

type NavProps = Pick<StagePaneProps, "onStageClick" | "viewingStage" | "archived"> &
  Pick<StageNavBarProps, "hideControls" | "terminal" | "actions"> & { task: TaskRecord };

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
  return props.readOnly ? (
    <ImplementationRecord {...props} task={task} />
  ) : (
    <LiveImplementation {...props} loaded={task} />
  );
}

/** Implementation viewed after the task moved on: the intel column as a record, without actions. */
function ImplementationRecord({ task, onStageClick, viewingStage, archived }: StagePaneProps & { task: TaskRecord }) {
  return (
    <div className={styles.pane} data-testid="stage-pane" data-stage={STAGE} data-read-only="true">
      <ImplementationNav
        task={task}
        onStageClick={onStageClick}
        viewingStage={viewingStage}
        archived={archived}
        hideControls
      />
      <div className={styles.record}>
        <IntelTabs task={task} readOnly />
      </div>
    </div>
  );
}

type LiveProps = StagePaneProps & { loaded: TaskRecord };

function LiveImplementation({ taskId, onStageClick, viewingStage, archived, loaded }: LiveProps) {
  const run = useStageRun(taskId, STAGE);
  const { task: fresh, refetch } = useTask(taskId);
  const task = fresh ?? loaded;
  const autonomous = useTaskStore((state) => state.tasks[taskId]?.mode === "autonomous");
  const active = useAppStore((state) => state.activeTabId === taskId);
  const [view, setView] = useImplementationView(taskId);
  const status = run.pty.status;
  const shown = liveImplementation({ task, view, runStatus: status, autonomous });

  const actions = useImplementationActions(taskId, run, shown, setView, refetch);
  useViewFollowsSessions({ taskId, view, setView, pty: run.pty, starting: actions.starting, settled: shown.settled });
  useImplementationEvents(taskId, task, run, actions);

  const cancelDialog = (
    <CancelTaskDialog
      open={run.cancelDialogOpen}
      onClose={() => run.setCancelDialogOpen(false)}
      taskId={taskId}
      taskTitle={task.title}
    />
  );
  if (shown.layout === "overview") {
    return (
      <div className={styles.pane} data-testid="stage-pane" data-stage={STAGE} data-view="overview">
        <StageStatusCard
          taskId={taskId}
          stage={STAGE}
          hasPriorRun={shown.counts.completed > 0}
          agentRunning={shown.agentRunning}
          busy={actions.starting || actions.advancing}
          onStart={actions.start}
          onResume={actions.resume}
          onAdvance={() => void actions.advance()}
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

  const { dialogDraft, setDialogDraft } = actions;
  return (
    <div
      className={styles.pane}
      data-testid="stage-pane"
      data-stage={STAGE}
      data-view="terminal"
      data-run-status={status}
    >
      <ImplementationNav
        task={task}
        onStageClick={onStageClick}
        viewingStage={viewingStage}
        archived={archived}
        terminal={shown.finished}
        actions={
          <ImplementationHeaderActions
            shown={shown}
            advancing={actions.advancing}
            aborting={run.aborting}
            onRequestChanges={() => setDialogDraft({ shown: true, feedback: dialogDraft.feedback })}
            onAdvance={() => void actions.advance()}
            onAbort={() => void actions.abort()}
            onCancelTask={() => run.setCancelDialogOpen(true)}
          />
        }
      />
      <ApprovalBar taskId={taskId} task={task} shown={shown} actions={actions} />
      <ImplementationRunBanners
        taskId={taskId}
        shown={shown}
        run={run}
        actions={actions}
        onOpenTerminal={() => setView("terminal")}
      />
      <ImplementationSplit taskId={taskId} task={task} run={run} />
      {cancelDialog}
      <RequestChangesDialog
        open={dialogDraft.shown}
        onClose={() => setDialogDraft(null)}
        onSubmit={actions.submitStageFeedback}
        taskTitle={task.title}
        stage={stageLabel(STAGE)}
        feedback={dialogDraft.feedback}
        onFeedbackChange={(feedback) => setDialogDraft({ shown: true, feedback })}
      />
      {active ? <RunCommandDialog taskId={taskId} active={active} /> : null}
    </div>
  );
}

/** The current phase's approval bar, while a phase waits on the builder. */
function ApprovalBar({
  taskId,
  task,
  shown,
  actions,
}: {
  taskId: string;
  task: TaskRecord;
  shown: LiveShown;
  actions: ImplementationActions;
}) {
  const plan = useMemo(() => phasePlan(task.body), [task.body]);
  const { counts, phaseStatus } = shown;
  if (!shown.approvalBar || !phaseStatus) return null;
  return (
    <PhaseApprovalBar
      taskId={taskId}
      phaseStatus={phaseStatus}
      counts={counts}
      title={phaseTitle(plan, counts.current)}
      nextStage={shown.nextStage}
      feedback={phaseFeedback(task, counts.current - 1)}
      onApprove={actions.approveCurrentPhase}
      onSendFeedback={actions.sendPhaseFeedback}
    />
  );
}

/** The agent's terminal beside the intel column. */
function ImplementationSplit({ taskId, task, run }: { taskId: string; task: TaskRecord; run: StageRun }) {
  return (
    <StageSplit
      taskId={taskId}
      stage={STAGE}
      separatorLabel="Resize terminal and progress panels"
      terminal={
        <StageTerminal
          paneId={taskId}
          stage={STAGE}
          onData={(data) => void run.pty.write(data)}
          onResize={run.pty.resize}
          onTerminalReady={run.setTerminal}
        />
      }
      document={<IntelTabs task={task} readOnly={false} runStatus={run.pty.status} />}
    />
  );
}
