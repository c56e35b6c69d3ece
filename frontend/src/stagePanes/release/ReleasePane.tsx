// The release stage's pane: the release agent's terminal beside the live release notes, "Complete
// Task", a blocked release with its way back to implementation, and the completion view once done.
import { useRef, useState } from "react";
import { ActionBar } from "../../autonomy/ActionBar";
import { abortStage, loopBackToImplementation, startStageAgent } from "../../commands/api/stages";
import { completeTask } from "../../commands/api/tasks";
import { displayError, isReleaseBlocked, isSyncConflict } from "../../commands/errors";
import { useBackendEvent } from "../../events/useBackendEvent";
import { MarkdownContent } from "../../markdown/MarkdownContent";
import { recordBreadcrumb, reportError } from "../../reporting/crash";
import { findRunningStageSession } from "../../sessions/stageAgents";
import { listSessions } from "../../sessions/useSessionHub";
import { useStageRun } from "../../sessions/useStageRun";
import { StageRunFrame } from "../runState/StageRunFrame";
import { bindToOpenProject } from "../../stores/projectBinding";
import { toTaskSummary, useTaskStore } from "../../stores/taskStore";
import { useUnpublishedMerge } from "../../stores/unpublishedMerge";
import { addToast } from "../../stores/toastStore";
import { AmendmentsBanner } from "../../taskPage/AmendmentsBanner";
import { NOT_PUBLISHED, unpublishedSentence } from "../../tasks/publication";
import { FollowUpLinks } from "../../taskPage/FollowUpLinks";
import { StageNavBar } from "../../taskPage/StageNavBar";
import { StageStatusCard } from "../../taskPage/StageStatusCard";
import { StaleBadge } from "../../taskPage/StaleBadge";
import { SYNC_CONFLICT_TEXT, toastStageFailure } from "../../taskPage/stageFailure";
import { isTerminalStatus } from "../../taskPage/statusCardModel";
import type { StagePaneProps } from "../../taskPage/stagePaneProps";
import { useStaleness } from "../../taskPage/useStaleness";
import { CancelTaskDialog } from "../../taskActions/CancelTaskDialog";
import { RequestChangesDialog } from "../../taskActions/RequestChangesDialog";
import { approvalState, mergeBlock, stageContentRevision } from "../../tasks/taskState";
import type { TaskRecord } from "../../tasks/types";
import { useLiveStageContent } from "../../tasks/useLiveStageContent";
import { useTask } from "../../tasks/useTask";
import { Badge } from "../../ui/Badge";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { CompletionView } from "./CompletionView";
import { ReleaseBlockedAlert } from "./ReleaseBlockedAlert";
import { releaseControls } from "./releaseControls";
import { sendBackFeedback } from "./releaseEvents";
import styles from "./release.module.css";

const STAGE = "release";

export function ReleasePane(props: StagePaneProps) {
  return props.readOnly ? <ViewedReleasePane {...props} /> : <LiveReleasePane {...props} />;
}

function NavBar({
  task,
  onStageClick,
  viewingStage,
  archived,
  actions,
}: Pick<StagePaneProps, "onStageClick" | "viewingStage" | "archived"> & {
  task: TaskRecord;
  actions?: React.ReactNode;
}) {
  const followsFrom = typeof task.followsFrom === "string" ? task.followsFrom : null;
  return (
    <StageNavBar
      taskId={task.id}
      currentStage={task.stage}
      workflowStages={task.workflow?.stages ?? null}
      onStageClick={onStageClick}
      viewingStage={viewingStage}
      taskTitle={task.title}
      lineage={<FollowUpLinks taskId={task.id} followsFrom={followsFrom} followedUpBy={task.followedUpBy} />}
      task={task}
      terminal={isTerminalStatus(task.status)}
      archived={archived}
      actions={actions}
    />
  );
}

/** The bar's word for a completed task: "Completed" only once its merge is on origin. */
function CompletedBadge({ task }: { task: TaskRecord }) {
  const unpublished = useUnpublishedMerge(task);
  return unpublished ? (
    <span title={unpublishedSentence(unpublished)}>
      <Badge variant="warning">{NOT_PUBLISHED}</Badge>
    </span>
  ) : (
    <Badge variant="success">Completed</Badge>
  );
}

const finishedStatus = (task: TaskRecord) => task.status === "completed" || task.status === "awaiting_merge";

function ReleaseNotes({ content }: { content: string }) {
  return content.trim() === "" ? (
    <p className={styles.empty}>No release notes available</p>
  ) : (
    <MarkdownContent source={content} testId="release-notes" />
  );
}

/** Another stage is current, or the task left the pipeline: what the release left behind, no actions. */
function ViewedReleasePane({ taskId, onStageClick, viewingStage, archived }: StagePaneProps) {
  const { task, refetch } = useTask(taskId);
  const live = useLiveStageContent(taskId, STAGE, task, false, refetch);
  if (!task) return <StageStatusCard taskId={taskId} stage={STAGE} readOnly />;
  const finished = finishedStatus(task);
  return (
    <div className={styles.pane} data-testid="stage-pane" data-stage={STAGE} data-read-only="true">
      <NavBar
        task={task}
        onStageClick={onStageClick}
        viewingStage={viewingStage}
        archived={archived}
        actions={task.status === "completed" ? <CompletedBadge task={task} /> : undefined}
      />
      <div className={styles.banners}>{finished ? null : <AmendmentsBanner events={task.events} />}</div>
      <div className={styles.scroll}>
        {finished ? (
          <CompletionView task={task} releaseNotes={live.content} />
        ) : live.content.trim() !== "" ? (
          <MarkdownContent source={live.content} testId="release-notes" />
        ) : (
          <p className={styles.empty}>No release output available</p>
        )}
      </div>
    </div>
  );
}

function LiveReleasePane({ taskId, onStageClick, viewingStage, archived }: StagePaneProps) {
  const run = useStageRun(taskId, STAGE);
  const { task, refetch } = useTask(taskId);
  const status = run.pty.status;
  const running = status === "running" || status === "retrying";
  const live = useLiveStageContent(taskId, STAGE, task, running, refetch);
  const stale = useStaleness(live.revision, stageContentRevision(task?.events, STAGE));
  const [sendBackOpen, setSendBackOpen] = useState(false);
  const [completing, setCompleting] = useState(false);
  const [startBusy, setStartBusy] = useState(false);
  const starting = useRef(false);
  const completingNow = useRef(false);

  const reread = () => {
    refetch({ silent: true });
    void useTaskStore.getState().refresh();
  };
  useBackendEvent<{ taskId?: string }>(
    "korvane:release-blocked",
    (event) => (!event?.taskId || event.taskId === taskId) && reread(),
  );
  useBackendEvent<{ taskId?: string }>(
    "korvane:looped-back",
    (event) => (!event?.taskId || event.taskId === taskId) && reread(),
  );

  const block = mergeBlock(task);
  const controls = releaseControls({
    run: status,
    taskStatus: task?.status ?? "",
    awaitingApproval: approvalState(task).awaitingApproval,
    blocked: block.blocked,
  });

  // The pane's session, else the task's agent session that a listing finds, is stopped before anything new starts.
  const stopCurrent = async () => {
    const current = run.pty.sessionId;
    if (current) return void (await abortStage(current).catch(() => {}));
    const listed = findRunningStageSession(await listSessions().catch(() => []), taskId);
    if (listed) await abortStage(listed.sessionId).catch(() => {});
  };

  const start = async () => {
    if (starting.current) return;
    starting.current = true;
    setStartBusy(true);
    run.setStartError(null);
    recordBreadcrumb("stage", "stage start requested", { taskId, stage: STAGE });
    try {
      await stopCurrent();
      const result = (await startStageAgent({ taskId, stage: STAGE })) as { sessionId?: string } | null;
      if (result?.sessionId) run.pty.register(result.sessionId, STAGE);
    } catch (error) {
      // The back end has already sent the task back to implementation; an error card would say otherwise.
      if (isSyncConflict(error)) {
        addToast(SYNC_CONFLICT_TEXT, "warning");
        reread();
      } else run.setStartError(displayError(error));
      reportError({ category: "stage.start", extra: { taskId, stage: STAGE } }, error);
    } finally {
      starting.current = false;
      setStartBusy(false);
    }
  };

  const complete = async () => {
    if (completingNow.current) return;
    completingNow.current = true;
    setCompleting(true);
    // The answer may come once the window shows another project, whose task of this id it is not.
    const madeIn = bindToOpenProject();
    try {
      if (running && run.pty.sessionId) await abortStage(run.pty.sessionId).catch(() => {});
      const completed = (await completeTask(taskId)) as TaskRecord | null;
      if (!madeIn.holds()) {
        if (completed?.status === "completed") madeIn.noteLeftBehind(`Task ${taskId} was completed`);
        return;
      }
      if (completed && typeof completed === "object" && typeof completed.id === "string")
        useTaskStore.getState().setTask(toTaskSummary(completed));
      if (completed?.status === "completed") useTaskStore.getState().setJustCompleted(taskId);
    } catch (error) {
      // A blocked release has its banner, fed by the task's events; anything else must reach the builder.
      if (!madeIn.holds()) madeIn.noteLeftBehind(`Task ${taskId} could not be completed`);
      else if (!isReleaseBlocked(error)) toastStageFailure(error);
      reportError({ category: "release.complete", extra: { taskId } }, error);
    } finally {
      completingNow.current = false;
      setCompleting(false);
      reread();
    }
  };

  const sendBack = async (feedback: string) => {
    if (run.pty.sessionId) await abortStage(run.pty.sessionId).catch(() => {});
    await loopBackToImplementation(taskId, feedback);
    reread();
  };

  // Until the record is read the card says so; it offers no action of its own here.
  if (!task) return <StageStatusCard taskId={taskId} stage={STAGE} embedded readOnly />;
  const pending = status === "pending";
  const actions = (
    <>
      {controls.sendBack ? (
        <Button size="sm" variant="ghost" onClick={() => setSendBackOpen(true)}>
          Send back to implementation
        </Button>
      ) : null}
      {controls.start ? (
        <Button
          size="sm"
          variant={pending ? "accent" : "secondary"}
          loading={startBusy}
          onClick={() => void start()}
          data-testid="release-start"
        >
          <Icon name="run" size="sm" color="inherit" />
          {controls.start}
        </Button>
      ) : null}
      {controls.completedBadge ? <CompletedBadge task={task} /> : null}
      {controls.abort ? (
        <Button
          size="sm"
          variant="danger"
          aria-label="Abort release agent"
          loading={run.aborting}
          onClick={() => void run.abort()}
        >
          <Icon name="stop" size="sm" color="inherit" />
          Abort
        </Button>
      ) : null}
    </>
  );

  return (
    <div className={styles.pane} data-testid="stage-pane" data-stage={STAGE} data-run-status={status}>
      <NavBar
        task={task}
        onStageClick={onStageClick}
        viewingStage={viewingStage}
        archived={archived}
        actions={actions}
      />
      <div className={styles.banners}>
        {run.startError !== null ? (
          <div role="alert" className={styles.startError}>
            <strong>Failed to start release agent</strong>
            <span>{run.startError}</span>
            <Button size="sm" variant="secondary" onClick={() => void start()}>
              Retry
            </Button>
          </div>
        ) : null}
        {block.blocked ? <ReleaseBlockedAlert block={block} onSendBack={() => setSendBackOpen(true)} /> : null}
        {controls.finished ? null : <AmendmentsBanner events={task.events} />}
      </div>
      {controls.finished ? (
        <div className={styles.scroll}>
          <CompletionView task={task} releaseNotes={live.content} />
        </div>
      ) : pending ? (
        <div className={styles.scroll}>
          <StageStatusCard
            taskId={taskId}
            stage={STAGE}
            embedded
            onStart={() => void start()}
            onResume={() => void start()}
          />
        </div>
      ) : (
        <div className={styles.work}>
          <StageRunFrame
            taskId={taskId}
            stage={STAGE}
            run={run}
            separatorLabel="Resize terminal and preview panels"
            fold={controls.fold}
            showRunState
            awaitingBuilder={approvalState(task).awaitingApproval}
            showFailure={controls.failureCard}
            showEnded={controls.endedBanner}
            showLongRun={running && task.mode === "autonomous"}
            onRestart={() => void start()}
            onRunStateRestart={() => void start()}
            onAbort={() => void run.abort()}
          >
            <div className={styles.document}>
              <StaleBadge visible={stale} />
              <ReleaseNotes content={live.content} />
            </div>
          </StageRunFrame>
        </div>
      )}
      {controls.completeTask ? (
        <ActionBar>
          <Button
            variant="accent"
            attention
            loading={completing}
            onClick={() => void complete()}
            data-testid="complete-task"
          >
            <Icon name="check" size="sm" color="inherit" />
            Complete Task
          </Button>
        </ActionBar>
      ) : null}
      <CancelTaskDialog
        open={run.cancelDialogOpen}
        onClose={() => run.setCancelDialogOpen(false)}
        taskId={taskId}
        taskTitle={task.title}
      />
      <RequestChangesDialog
        open={sendBackOpen}
        onClose={() => setSendBackOpen(false)}
        onSubmit={sendBack}
        taskTitle={task.title}
        stage="Release"
        title="Send back to implementation"
        submitLabel="Send feedback"
        initialFeedback={sendBackFeedback(block)}
      />
    </div>
  );
}
