// The task page of the scope stage: the scope agent's terminal beside the scope document,
// with the builder's moves for the initial scope (questions, outcome moves, approval that
// starts the full-scope pass) and for the full scope (approval that starts the next stage).
import { useEffect, useMemo, type ReactNode } from "react";
import { isFunnelTask } from "../../autonomy/activation";
import { useBackendEvent } from "../../events/useBackendEvent";
import { useStageRun } from "../../sessions/useStageRun";
import { approvalState } from "../../tasks/taskState";
import { useTaskStore } from "../../stores/taskStore";
import { CancelTaskDialog } from "../../taskActions/CancelTaskDialog";
import { RequestChangesDialog } from "../../taskActions/RequestChangesDialog";
import { StageNavBar } from "../../taskPage/StageNavBar";
import { StageStatusCard } from "../../taskPage/StageStatusCard";
import { stageContentRevision } from "../../tasks/taskState";
import { FollowUpLinks } from "../../taskPage/FollowUpLinks";
import { currentStageStatus, isTerminalStatus } from "../../taskPage/statusCardModel";
import type { StagePaneProps } from "../../taskPage/stagePaneProps";
import { useStaleness } from "../../taskPage/useStaleness";
import type { TaskRecord } from "../../tasks/types";
import { useLiveStageContent } from "../../tasks/useLiveStageContent";
import { useTask, type UseTask } from "../../tasks/useTask";
import { Button } from "../../ui/Button";
import { readLinkedIssues } from "./linkedIssues";
import { LinkedIssues } from "./LinkedIssues";
import { ScopeActionBar } from "./ScopeActionBar";
import { ScopeDocument } from "./ScopeDocument";
import { approvedNextStage, hasScopeOutput, isScopeSubmitted, scopePaneState, storyBrief } from "./scopeRules";
import { ScopeTerminalPart } from "./ScopeTerminalPart";
import { useScopeActions } from "./useScopeActions";
import { useScopeQuestions } from "./useScopeQuestions";
import { useWorkflowClassification } from "./useWorkflowClassification";
import styles from "./ScopePane.module.css";

export function ScopePane(props: StagePaneProps) {
  const { task, loading, error } = useTask(props.taskId);
  if (!task)
    return (
      <div className={styles.placeholder}>{error !== null && !loading ? "Task not found" : "Loading task..."}</div>
    );
  return props.readOnly ? <ViewedScopePane {...props} task={task} /> : <LiveScopePane {...props} />;
}

/** The navigation bar with the task's title and lineage; the stage tabs follow the task list's stage. */
function ScopeNavBar({
  task,
  onStageClick,
  viewingStage,
  archived,
  actions,
}: Pick<StagePaneProps, "onStageClick" | "viewingStage" | "archived"> & { task: TaskRecord; actions?: ReactNode }) {
  const summary = useTaskStore((state) => state.tasks[task.id]);
  const followsFrom = typeof task.followsFrom === "string" ? task.followsFrom : null;
  return (
    <StageNavBar
      taskId={task.id}
      currentStage={summary?.stage ?? task.stage}
      workflowStages={task.workflow?.stages}
      onStageClick={onStageClick}
      viewingStage={viewingStage}
      taskTitle={task.title}
      lineage={<FollowUpLinks taskId={task.id} followsFrom={followsFrom} followedUpBy={task.followedUpBy} />}
      actions={actions}
      archived={archived}
      task={task}
      terminal={isTerminalStatus(task.status) || isTerminalStatus(summary?.status)}
    />
  );
}

const noAgent = async () => false;

/** What both forms of the pane show: the live scope, its staleness, the questions and the workflow. */
function useScopeView(taskId: string, task: TaskRecord | null, running: boolean, refetch: UseTask["refetch"]) {
  const live = useLiveStageContent(taskId, "scope", task, running, refetch);
  const stale = useStaleness(live.revision, stageContentRevision(task?.events, "scope"));
  const questions = useScopeQuestions(taskId);
  const workflow = useWorkflowClassification(taskId, task?.workflow);
  return { live, stale, questions, workflow };
}

/** Another stage is current: the scope as it was written, nothing to act on. */
function ViewedScopePane({
  taskId,
  onStageClick,
  viewingStage,
  archived,
  task,
}: StagePaneProps & { task: TaskRecord }) {
  const { refetch } = useTask(taskId);
  const { live, stale, questions, workflow } = useScopeView(taskId, task, false, refetch);
  return (
    <div className={styles.pane} data-testid="stage-pane" data-stage="scope" data-read-only="true">
      <ScopeNavBar task={task} onStageClick={onStageClick} viewingStage={viewingStage} archived={archived} />
      {hasScopeOutput(live.revision, task.body) ? (
        <ScopeDocument
          taskId={taskId}
          live={live}
          stale={stale}
          brief={storyBrief(null, task.body, live.content)}
          questions={questions}
          submitted
          workflow={workflow.classification}
          hasLiveAgent={noAgent}
          readOnly
        />
      ) : (
        <p className={styles.empty}>No scope output available</p>
      )}
    </div>
  );
}

function LiveScopePane({ taskId, onStageClick, viewingStage, archived }: StagePaneProps) {
  const run = useStageRun(taskId, "scope");
  const { task, refetch } = useTask(taskId);
  const running = run.pty.status === "running" || run.pty.status === "retrying";
  const { live, stale, questions, workflow } = useScopeView(taskId, task, running, refetch);
  const summary = useTaskStore((state) => state.tasks[taskId]);
  const hasOutput = hasScopeOutput(live.revision, task?.body);
  const actions = useScopeActions({
    taskId,
    run,
    hasOutput,
    nextStage: approvedNextStage(workflow.classification),
    refetch: () => refetch({ silent: true }),
    clearClassification: workflow.clear,
  });

  // The agent's classification is its last word on the scope: the run is done.
  useBackendEvent<{ taskId?: string }>("mcp:workflow-classified", (payload) => {
    if (payload?.taskId === taskId && run.pty.status === "running") run.pty.complete();
  });
  useEffect(() => {
    if (run.pty.status === "completed" && live.revision > 0) refetch({ silent: true });
    // Only the run's completion asks for a fresh read.
  }, [run.pty.status]);

  const state = task
    ? scopePaneState({
        currentStageStatus: currentStageStatus(task),
        scopeStatus: task.stages?.scope?.status ?? null,
        liveContent: live.content,
        running,
        liveRevision: live.revision,
      })
    : "cold";
  const brief = useMemo(() => storyBrief(null, task?.body, live.content), [task?.body, live.content]);
  if (!task) return null;

  const terminal = isTerminalStatus(task.status) || isTerminalStatus(summary?.status);
  const pending = run.pty.status === "pending";
  const showDocument = !pending || hasOutput || (brief ?? "").trim() !== "";
  const navActions = (
    <>
      <LinkedIssues
        taskId={taskId}
        issues={readLinkedIssues(task.linkedIssues)}
        onChanged={() => refetch({ silent: true })}
      />
      {/* A failed run's restart stands in its notice, above the terminal. */}
      {!terminal && run.pty.status !== "failed" && (state === "cold" || state === "resume_only") ? (
        <Button size="sm" variant="accent" loading={actions.busy} onClick={() => void actions.startOrResume()}>
          {state === "cold" ? "Start Scoping" : "Resume Scoping"}
        </Button>
      ) : null}
      {running ? (
        <Button
          size="sm"
          variant="ghost"
          aria-label="Abort scope generation"
          disabled={run.aborting}
          onClick={() => void run.abort()}
        >
          Abort
        </Button>
      ) : null}
    </>
  );

  const document = showDocument ? (
    <ScopeDocument
      taskId={taskId}
      live={live}
      stale={stale}
      brief={brief}
      questions={questions}
      submitted={isScopeSubmitted(task)}
      workflow={workflow.classification}
      hasLiveAgent={actions.hasLiveAgent}
    />
  ) : (
    <StageStatusCard
      taskId={taskId}
      stage="scope"
      embedded
      hasPriorRun={hasOutput}
      busy={actions.busy}
      onStart={() => void actions.startOrResume()}
      onResume={() => void actions.startOrResume()}
    />
  );

  return (
    <div
      className={styles.pane}
      data-testid="stage-pane"
      data-stage="scope"
      data-run-status={run.pty.status}
      data-scope-state={state}
    >
      <ScopeNavBar
        task={task}
        onStageClick={onStageClick}
        viewingStage={viewingStage}
        archived={archived}
        actions={navActions}
      />
      {run.startError ? (
        <div className={styles.startError} role="alert">
          <strong>Failed to start scope generation</strong>
          <span>{run.startError}</span>
          <Button size="sm" variant="secondary" onClick={() => void actions.startOrResume()}>
            Retry
          </Button>
        </div>
      ) : null}
      <div className={styles.body}>
        {pending ? (
          <div className={styles.documentOnly}>{document}</div>
        ) : (
          <ScopeTerminalPart
            taskId={taskId}
            run={run}
            terminal={terminal}
            autonomous={task.mode === "autonomous"}
            onResume={() => void actions.startOrResume()}
            document={document}
            awaitingBuilder={isScopeSubmitted(task) || approvalState(task).awaitingApproval}
          />
        )}
      </div>
      <ScopeActionBar
        state={state}
        running={running}
        busy={actions.busy}
        firstTask={isFunnelTask(taskId)}
        workflow={workflow.classification}
        onApproveInitial={() => void actions.approveInitial()}
        onApproveFull={() => void actions.approveFull()}
        onRequestChanges={() => run.setRequestChangesDialogOpen(true)}
        onResume={() => void actions.startOrResume()}
        onStartStage={(stage) => void actions.startStage(stage)}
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
        onSubmit={actions.sendFeedback}
        taskTitle={task.title}
        stage="Scope"
      />
    </div>
  );
}
