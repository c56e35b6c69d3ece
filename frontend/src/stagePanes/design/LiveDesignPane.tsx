// The design stage while it is the task's current stage: the agent's run, the preview with the
// builder's mockup notes, and the decision on the design.
import { useMemo, useState } from "react";
import { ActionBar } from "../../autonomy/ActionBar";
import { isFunnelTask } from "../../autonomy/activation";
import { parseSections } from "../../documents/sections";
import { reportError } from "../../reporting/crash";
import { useStageRun } from "../../sessions/useStageRun";
import { approvalState } from "../../tasks/taskState";
import { useStageRunStore } from "../../stores/stageRunStore";
import { CancelTaskDialog } from "../../taskActions/CancelTaskDialog";
import { RequestChangesDialog } from "../../taskActions/RequestChangesDialog";
import { StageStatusCard } from "../../taskPage/StageStatusCard";
import { toastStageFailure } from "../../taskPage/stageFailure";
import { cardModel, isTerminalStatus } from "../../taskPage/statusCardModel";
import type { StagePaneProps } from "../../taskPage/stagePaneProps";
import { useStaleness } from "../../taskPage/useStaleness";
import { requestChanges } from "../../commands/api/stages";
import { isSyncConflict } from "../../commands/errors";
import { nextStage, stageLabel } from "../../tasks/stages";
import { stageContentRevision } from "../../tasks/taskState";
import { useLiveStageContent } from "../../tasks/useLiveStageContent";
import { useTask } from "../../tasks/useTask";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { DesignNavBar } from "./DesignNavBar";
import { designPaneModel } from "./designPaneModel";
import { DesignPreview } from "./DesignPreview";
import { lastDispatchAt } from "./mockupNotes";
import { StageRunFrame } from "../runState/StageRunFrame";
import styles from "./DesignPane.module.css";

const STAGE = "design";

export function LiveDesignPane({ taskId, onStageClick, viewingStage, archived }: StagePaneProps) {
  const run = useStageRun(taskId, STAGE);
  const { task, refetch } = useTask(taskId);
  const live = useLiveStageContent(taskId, STAGE, task, run.pty.status === "running", refetch);
  const stale = useStaleness(live.revision, stageContentRevision(task?.events, STAGE));
  const [deciding, setDeciding] = useState(false);
  const headings = useMemo(() => parseSections(live.content).map((section) => section.heading), [live.content]);
  if (!task) return null;

  const finished = isTerminalStatus(task.status);
  const running = run.pty.status === "running" || run.pty.status === "retrying";
  const stageStatus =
    (task.stage === STAGE ? (typeof task.currentStageStatus === "string" ? task.currentStageStatus : null) : null) ??
    task.stages?.[STAGE]?.status ??
    null;
  const card = cardModel(task, STAGE, {
    hasPriorRun: run.pty.status !== "pending" || live.revision > 0,
    readOnly: false,
    agentRunning: running,
  });
  const model = designPaneModel({
    runStatus: run.pty.status,
    stageStatus,
    waitingOn: card.waitingOn,
    finished,
    hasSections: headings.length > 0,
    autonomous: task.mode === "autonomous",
  });
  const following = nextStage(STAGE, task.workflow?.stages ?? null) ?? "architecture";
  const busy = deciding || run.starting || run.approving || run.advancing;

  const decide = async (what: string, action: () => Promise<unknown>) => {
    if (busy) return;
    setDeciding(true);
    try {
      await action();
    } catch (error) {
      toastStageFailure(error);
      reportError({ category: `stage.${what}`, extra: { taskId, stage: STAGE } }, error);
    } finally {
      setDeciding(false);
      refetch({ silent: true });
    }
  };

  const approve = () =>
    void decide("approve", () =>
      run.approve(following, {
        onApprove: () => {
          for (const heading of headings) useStageRunStore.getState().setSectionApproval(taskId, heading, "approved");
        },
      }),
    );

  const sendFeedback = async (feedback: string) => {
    try {
      await requestChanges(taskId, feedback);
    } catch (error) {
      // The dialog shows the failure; a sync conflict also re-reads the task that moved on.
      if (isSyncConflict(error)) {
        toastStageFailure(error);
        refetch({ silent: true });
      }
      throw error;
    }
    refetch({ silent: true });
  };

  const navActions =
    model.navAction === "abort" ? (
      <Button
        variant="ghost"
        size="sm"
        loading={run.aborting}
        onClick={() => void run.abort()}
        aria-label="Abort design agent"
      >
        <Icon name="stop" size="sm" color="inherit" />
        Abort
      </Button>
    ) : model.navAction ? (
      <Button
        variant={model.navAction === "start" ? "accent" : "ghost"}
        size="sm"
        loading={run.starting}
        onClick={() => void run.start()}
        data-testid="design-start"
      >
        <Icon name="run" size="sm" color="inherit" />
        {model.navAction === "start" ? "Start Design" : "Restart Design"}
      </Button>
    ) : null;

  const preview = (
    <DesignPreview
      taskId={taskId}
      content={live.content}
      taskBody={task.body}
      stale={stale}
      revising={model.revising}
      lastDispatchAt={lastDispatchAt(task.events)}
      sendingEnabled={model.sendingEnabled}
      onNotesSent={() => refetch({ silent: true })}
    />
  );

  return (
    <div className={styles.pane} data-testid="stage-pane" data-stage={STAGE} data-run-status={run.pty.status}>
      <DesignNavBar
        task={task}
        onStageClick={onStageClick}
        viewingStage={viewingStage}
        archived={archived}
        actions={navActions}
      />
      {run.startError ? (
        <div className={styles.startError} role="alert">
          <strong>Failed to start design agent</strong>
          <span>{run.startError}</span>
          <Button variant="secondary" size="sm" onClick={() => void run.start()}>
            Retry
          </Button>
        </div>
      ) : null}
      <div className={styles.body}>
        {model.body === "split" ? (
          <StageRunFrame
            taskId={taskId}
            stage={STAGE}
            run={run}
            separatorLabel="Resize terminal and sections panels"
            fold={model.fold}
            showRunState
            awaitingBuilder={approvalState(task).awaitingApproval}
            showFailure={model.showFailure}
            showEnded={model.showEnded}
            showLongRun={model.showLongRun}
            onRestart={() => void run.start()}
            onAbort={() => void run.abort()}
            activeOnlyWhenShown
          >
            {preview}
          </StageRunFrame>
        ) : model.body === "preview" ? (
          <div className={styles.previewOnly}>{preview}</div>
        ) : (
          <div className={styles.cardOnly}>
            <StageStatusCard
              taskId={taskId}
              stage={STAGE}
              embedded
              busy={busy}
              onStart={() => void run.start()}
              onResume={() => void run.start()}
            />
          </div>
        )}
      </div>
      {model.decision ? (
        <ActionBar firstTask={isFunnelTask(taskId)}>
          {model.decision === "approve" ? (
            <>
              <Button variant="ghost" size="sm" disabled={busy} onClick={() => run.setRequestChangesDialogOpen(true)}>
                Request Changes
              </Button>
              <Button variant="accent" size="sm" loading={busy} onClick={approve}>
                Approve Design
              </Button>
            </>
          ) : (
            <Button
              variant="accent"
              size="sm"
              loading={busy}
              onClick={() => void decide("advance", () => run.advance(following))}
            >
              {`Start ${stageLabel(following)}`}
            </Button>
          )}
        </ActionBar>
      ) : null}
      <RequestChangesDialog
        open={run.requestChangesDialogOpen}
        onClose={() => run.setRequestChangesDialogOpen(false)}
        onSubmit={sendFeedback}
        taskTitle={task.title}
        stage={stageLabel(STAGE)}
      />
      <CancelTaskDialog
        open={run.cancelDialogOpen}
        onClose={() => run.setCancelDialogOpen(false)}
        taskId={taskId}
        taskTitle={task.title}
      />
    </div>
  );
}
