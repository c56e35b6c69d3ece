// The review stage's pane: the reviewer agent's terminal on the left, its report or the change on
// the right, and the builder's decision: approve (confirming the reviewer's claims first when the
// report is not clean), request changes, or start the release once the review is approved.
import { useMemo, useRef, useState, type ReactNode } from "react";
import { loopBackToImplementation, requestChanges } from "../../commands/api/stages";
import { isSyncConflict } from "../../commands/errors";
import { parseSections } from "../../documents/sections";
import type { DiffFocusRequest } from "../../diff/focusRequest";
import { ActionBar } from "../../autonomy/ActionBar";
import { useBackendEvent } from "../../events/useBackendEvent";
import { reportError } from "../../reporting/crash";
import { useStageRun } from "../../sessions/useStageRun";
import { StageRunFrame } from "../runState/StageRunFrame";
import { useStageRunStore } from "../../stores/stageRunStore";
import { useTaskStore } from "../../stores/taskStore";
import { usePaneValue } from "../../stores/taskViewStore";
import { CancelTaskDialog } from "../../taskActions/CancelTaskDialog";
import { RequestChangesDialog } from "../../taskActions/RequestChangesDialog";
import { AmendmentsBanner } from "../../taskPage/AmendmentsBanner";
import { FollowUpLinks } from "../../taskPage/FollowUpLinks";
import { StageNavBar } from "../../taskPage/StageNavBar";
import { StageStatusCard } from "../../taskPage/StageStatusCard";
import type { FoldBarTone } from "../../taskPage/TerminalFoldBar";
import { currentStageStatus, isTerminalStatus } from "../../taskPage/statusCardModel";
import { toastStageFailure } from "../../taskPage/stageFailure";
import type { StagePaneProps } from "../../taskPage/stagePaneProps";
import { isStage } from "../../tasks/stages";
import type { TaskRecord } from "../../tasks/types";
import { useLiveStageContent } from "../../tasks/useLiveStageContent";
import { useTask } from "../../tasks/useTask";
import { Button } from "../../ui/Button";
import type { JumpToChange } from "./ReportCards";
import { ConfirmClaimsDialog } from "./ConfirmClaimsDialog";
import { ReviewSections, type ReviewTab } from "./ReviewSections";
import {
  initialFeedback,
  needsConfirmation,
  reviewClaims,
  reviewModel,
  submissionOf,
  type FileReference,
} from "./reviewModel";
import styles from "./review.module.css";

const STAGE = "review";
const NEXT_STAGE = "release";

const FOLD_BAR: Record<string, { label: string; tone: FoldBarTone }> = {
  running: { label: "Running review...", tone: "running" },
  retrying: { label: "Running review...", tone: "running" },
  completed: { label: "Review complete", tone: "done" },
  aborted: { label: "Reviewing stopped", tone: "stopped" },
  failed: { label: "Review agent failed", tone: "error" },
};

const refreshTasks = () => useTaskStore.getState().refresh();

function NavBar({
  task,
  onStageClick,
  viewingStage,
  archived,
  actions,
}: Pick<StagePaneProps, "onStageClick" | "viewingStage" | "archived"> & { task: TaskRecord; actions?: ReactNode }) {
  const followsFrom = typeof task.followsFrom === "string" ? task.followsFrom : null;
  return (
    <StageNavBar
      taskId={task.id}
      currentStage={isStage(task.stage) ? task.stage : "implementation"}
      workflowStages={task.workflow?.stages ?? null}
      onStageClick={onStageClick}
      viewingStage={viewingStage}
      taskTitle={task.title}
      lineage={<FollowUpLinks taskId={task.id} followsFrom={followsFrom} followedUpBy={task.followedUpBy} />}
      actions={actions}
      task={task}
      terminal={isTerminalStatus(task.status)}
      archived={archived}
    />
  );
}

/** The report the pane shows, with the file place a "View change" asks the diff list to open. */
function useReviewDocument(taskId: string, running: boolean) {
  const { task, loading, error, refetch } = useTask(taskId);
  const live = useLiveStageContent(taskId, STAGE, task, running, refetch);
  const submission = useMemo(() => submissionOf(task?.reviewPayload), [task?.reviewPayload]);
  const review = useMemo(() => reviewModel(submission, live.content), [submission, live.content]);
  const sections = useMemo(() => parseSections(live.content), [live.content]);
  const [tab, setTab] = usePaneValue<ReviewTab>("reviewPaneTab", taskId, "report");
  const [focusRequest, setFocusRequest] = useState<DiffFocusRequest | null>(null);
  const counter = useRef(0);
  const jump: JumpToChange = (reference: FileReference) => {
    counter.current += 1;
    setTab("changes");
    setFocusRequest({ file: reference.file, line: reference.line, counter: counter.current });
  };
  useBackendEvent<{ taskId?: string }>("korvane:looped-back", (payload) => {
    if (payload?.taskId !== undefined && payload.taskId !== taskId) return;
    void refreshTasks();
    refetch({ silent: true });
  });
  return { task, loading, error, refetch, live, submission, review, sections, tab, setTab, focusRequest, jump };
}

type ReviewDocument = ReturnType<typeof useReviewDocument>;

function Sections({ taskId, doc }: { taskId: string; doc: ReviewDocument }) {
  return (
    <ReviewSections
      taskId={taskId}
      review={doc.review}
      submission={doc.submission}
      tab={doc.tab}
      onTab={doc.setTab}
      focusRequest={doc.focusRequest}
      onJump={doc.jump}
    />
  );
}

/** Until the record is read: loading, or gone when the read failed. */
function Placeholder({ doc }: { doc: ReviewDocument }) {
  return (
    <p className={styles.placeholder}>{doc.error !== null && !doc.loading ? "Task not found" : "Loading task..."}</p>
  );
}

export function ReviewPane(props: StagePaneProps) {
  return props.readOnly ? <ViewedReviewPane {...props} /> : <LiveReviewPane {...props} />;
}

function ViewedReviewPane({ taskId, onStageClick, viewingStage, archived }: StagePaneProps) {
  const doc = useReviewDocument(taskId, false);
  const { task } = doc;
  if (!task) return <Placeholder doc={doc} />;
  const hasOutput = doc.sections.length > 0;
  return (
    <div className={styles.pane} data-testid="stage-pane" data-stage={STAGE} data-read-only="true">
      <NavBar task={task} onStageClick={onStageClick} viewingStage={viewingStage} archived={archived} />
      <AmendmentsBanner events={task.events} />
      <div className={styles.readOnlyBody}>
        {hasOutput ? (
          <Sections taskId={taskId} doc={doc} />
        ) : (
          <p className={styles.placeholder}>No review output available</p>
        )}
      </div>
    </div>
  );
}

function LiveReviewPane({ taskId, onStageClick, viewingStage }: StagePaneProps) {
  const run = useStageRun(taskId, STAGE);
  const status = run.pty.status;
  const agentRunning = status === "running" || status === "retrying";
  const doc = useReviewDocument(taskId, agentRunning);
  const { task, refetch } = doc;
  const mode = useTaskStore((state) => state.tasks[taskId]?.mode);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [acting, setActing] = useState(false);
  // Read when the hand-off has answered: the document may have moved on while it ran.
  const latestSections = useRef(doc.sections);
  latestSections.current = doc.sections;

  if (!task) return <Placeholder doc={doc} />;

  const terminal = isTerminalStatus(task.status);
  const stageStatus = task.stage === STAGE ? currentStageStatus(task) : null;
  const awaitingApproval = stageStatus === "awaiting_approval";
  const reviewApproved = task.stages?.[STAGE]?.status === "approved" && !awaitingApproval;
  // A report already written counts as a run: the builder must be able to read and decide on it
  // after korvane was restarted, when no live session is bound to the pane.
  const hasOutput = doc.submission !== null || doc.live.revision > 0 || doc.sections.length > 0;
  const pending = status === "pending" && !hasOutput;
  const busy = acting || run.starting || run.approving || run.advancing;
  const claims = reviewClaims(doc.submission);

  const act = async (what: string, action: () => Promise<unknown>) => {
    setActing(true);
    try {
      await action();
    } catch (error) {
      toastStageFailure(error);
      if (isSyncConflict(error)) void refreshTasks();
      reportError({ category: `stage.${what}`, extra: { taskId, stage: STAGE } }, error);
    } finally {
      setActing(false);
      refetch({ silent: true });
    }
  };

  // The sections are marked approved only once the hand-off took, so a failed one leaves them as they were.
  const approve = async () => {
    await run.approve(NEXT_STAGE);
    const store = useStageRunStore.getState();
    for (const section of latestSections.current) store.setSectionApproval(taskId, section.heading, "approved");
  };

  // A sync conflict routed the task elsewhere: said the one way and settled here; any other failure is the caller's.
  const approveFromDialog = async () => {
    try {
      await approve();
    } catch (error) {
      if (!isSyncConflict(error)) throw error;
      toastStageFailure(error);
      void refreshTasks();
      refetch({ silent: true });
    }
  };

  const onApproveClick = () => {
    if (needsConfirmation(doc.submission)) setConfirmOpen(true);
    else void act("approve", approve);
  };

  const sendFeedback = async (feedback: string) => {
    try {
      if (task.stage === STAGE) await loopBackToImplementation(taskId, feedback);
      else await requestChanges(taskId, feedback);
    } catch (error) {
      if (!isSyncConflict(error)) throw error;
      toastStageFailure(error);
    }
    await refreshTasks();
    refetch({ silent: true });
  };

  const navActions = agentRunning ? (
    <Button
      size="sm"
      variant="secondary"
      aria-label="Abort review agent"
      disabled={run.aborting}
      onClick={() => void run.abort()}
    >
      Abort
    </Button>
  ) : terminal ? null : (
    <Button
      size="sm"
      variant={pending ? "accent" : "ghost"}
      disabled={busy}
      onClick={() => void run.start()}
      data-testid="stage-action"
    >
      {pending ? "Start Review" : "Restart Review"}
    </Button>
  );

  const fold = FOLD_BAR[status];
  return (
    <div className={styles.pane} data-testid="stage-pane" data-stage={STAGE} data-run-status={status}>
      <NavBar task={task} onStageClick={onStageClick} viewingStage={viewingStage} actions={navActions} />
      {run.startError ? (
        <div role="alert" className={styles.startError}>
          <strong>Failed to start review agent</strong>
          <span>{run.startError}</span>
          <Button size="sm" variant="secondary" onClick={() => void run.start()}>
            Retry
          </Button>
        </div>
      ) : null}
      <AmendmentsBanner events={task.events} />
      {pending ? (
        <StageStatusCard
          taskId={taskId}
          stage={STAGE}
          embedded
          busy={busy}
          onStart={() => void run.start()}
          onResume={() => void run.start()}
        />
      ) : (
        <StageRunFrame
          taskId={taskId}
          stage={STAGE}
          run={run}
          separatorLabel="Resize terminal and sections panels"
          fold={fold ?? null}
          showRunState={!terminal}
          awaitingBuilder={awaitingApproval}
          showFailure={status === "failed" && !terminal}
          retryAttempt={useStageRunStore.getState().activeStages[taskId]?.retryAttempt ?? null}
          showEnded={status === "aborted"}
          emphasiseEnded={!awaitingApproval}
          showLongRun={agentRunning && mode === "autonomous"}
          onRestart={() => void run.start()}
          onAbort={() => void run.abort()}
        >
          <Sections taskId={taskId} doc={doc} />
        </StageRunFrame>
      )}
      {awaitingApproval || reviewApproved ? (
        <ActionBar>
          {awaitingApproval ? (
            <>
              <Button variant="accent" attention disabled={busy} onClick={onApproveClick}>
                Approve Review
              </Button>
              <Button variant="ghost" disabled={busy} onClick={() => run.setRequestChangesDialogOpen(true)}>
                Request Changes
              </Button>
            </>
          ) : (
            <Button variant="accent" disabled={busy} onClick={() => void act("advance", () => run.advance(NEXT_STAGE))}>
              Start Release
            </Button>
          )}
        </ActionBar>
      ) : null}
      <ConfirmClaimsDialog
        open={confirmOpen}
        claims={claims}
        onClose={() => setConfirmOpen(false)}
        onApprove={approveFromDialog}
        onJump={doc.jump}
      />
      <CancelTaskDialog
        open={run.cancelDialogOpen}
        onClose={() => run.setCancelDialogOpen(false)}
        taskId={taskId}
        taskTitle={task.title}
      />
      <RequestChangesDialog
        open={run.requestChangesDialogOpen}
        onClose={() => run.setRequestChangesDialogOpen(false)}
        onSubmit={sendFeedback}
        taskTitle={task.title}
        stage="Review"
        initialFeedback={initialFeedback(doc.live.content, task.stage === STAGE)}
      />
    </div>
  );
}
