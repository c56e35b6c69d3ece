// The architecture stage's pane: the architect's terminal on the left and the architecture preview
// on the right, with the decisions to answer, the plan to approve, and the builder's next move.
import { useMemo, type ReactNode } from "react";
import { ActionBar } from "../../autonomy/ActionBar";
import { isFunnelTask } from "../../autonomy/activation";
import { parseSections } from "../../documents/sections";
import { useBackendEvent } from "../../events/useBackendEvent";
import { useStageRun } from "../../sessions/useStageRun";
import { StageRunFrame } from "../runState/StageRunFrame";
import { useStageRunStore } from "../../stores/stageRunStore";
import { FollowUpLinks } from "../../taskPage/FollowUpLinks";
import { StageNavBar } from "../../taskPage/StageNavBar";
import { StageStatusCard } from "../../taskPage/StageStatusCard";
import { isTerminalStatus } from "../../taskPage/statusCardModel";
import type { FoldBarTone } from "../../taskPage/TerminalFoldBar";
import type { StagePaneProps } from "../../taskPage/stagePaneProps";
import { useStaleness } from "../../taskPage/useStaleness";
import { CancelTaskDialog } from "../../taskActions/CancelTaskDialog";
import { RequestChangesDialog } from "../../taskActions/RequestChangesDialog";
import { isStage } from "../../tasks/stages";
import { stageContentRevision } from "../../tasks/taskState";
import type { TaskEvent, TaskRecord } from "../../tasks/types";
import { useLiveStageContent } from "../../tasks/useLiveStageContent";
import { useTask } from "../../tasks/useTask";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { gateState, isDrafting, readIntel, stagePass, type Gate } from "./architectureIntel";
import { ArchitecturePreview } from "./ArchitecturePreview";
import { clearDrafts, useDecisionDrafts } from "./decisionDrafts";
import { SectionFallback } from "./SectionFallback";
import { STAGE, useArchitectureActions } from "./useArchitectureActions";
import styles from "./ArchitecturePane.module.css";

const LIVE = new Set(["running", "retrying"]);

const FOLD_BAR: Record<string, { label: string; tone: FoldBarTone }> = {
  running: { label: "Running architecture...", tone: "running" },
  retrying: { label: "Running architecture...", tone: "running" },
  completed: { label: "Architecture complete", tone: "done" },
  aborted: { label: "Planning stopped", tone: "stopped" },
  failed: { label: "Architecture agent failed", tone: "error" },
};

/** The mode of the stage's newest agent start, as the task's event log has it. */
function lastStartMode(events: readonly TaskEvent[] | undefined): string | null {
  const list = events ?? [];
  for (let index = list.length - 1; index >= 0; index -= 1) {
    const event = list[index];
    if (event.type === "stage_agent_started" && event.stage === STAGE)
      return typeof event.mode === "string" ? event.mode : null;
  }
  return null;
}

function useArchitectureDocument(taskId: string, running: boolean) {
  const { task, error, refetch } = useTask(taskId);
  const live = useLiveStageContent(taskId, STAGE, task, running, refetch);
  const stale = useStaleness(live.revision, stageContentRevision(task?.events, STAGE));
  useBackendEvent<{ taskId?: string; stage?: string }>("mcp:stage-content-updated", (payload) => {
    if (payload?.taskId === taskId && payload.stage === STAGE) refetch({ silent: true });
  });
  const intel = useMemo(() => readIntel(task?.architectureIntel), [task?.architectureIntel]);
  const sections = useMemo(() => parseSections(live.content), [live.content]);
  return { task, error, refetch, live, stale, intel, sections };
}

function NavBar({ task, props, actions }: { task: TaskRecord; props: StagePaneProps; actions?: ReactNode }) {
  const followsFrom = typeof task.followsFrom === "string" ? task.followsFrom : null;
  return (
    <StageNavBar
      taskId={task.id}
      currentStage={isStage(task.stage) ? task.stage : "implementation"}
      workflowStages={task.workflow?.stages ?? null}
      onStageClick={props.onStageClick}
      viewingStage={props.viewingStage}
      taskTitle={task.title}
      lineage={<FollowUpLinks taskId={task.id} followsFrom={followsFrom} followedUpBy={task.followedUpBy} />}
      task={task}
      terminal={isTerminalStatus(task.status)}
      archived={props.archived}
      actions={actions}
    />
  );
}

function TaskMissing({ error }: { error: string | null }) {
  return <div className={styles.placeholder}>{error === null ? "Loading task..." : "Task not found"}</div>;
}

export function ArchitecturePane(props: StagePaneProps) {
  return props.readOnly ? <ViewedArchitecturePane {...props} /> : <LiveArchitecturePane {...props} />;
}

/** The stage seen from another stage: what the architect delivered, nothing to change. */
function ViewedArchitecturePane(props: StagePaneProps) {
  const { task, error, stale, intel, sections } = useArchitectureDocument(props.taskId, false);
  if (!task) return <TaskMissing error={error} />;
  let body: ReactNode;
  if (intel)
    body = (
      <ArchitecturePreview
        taskId={task.id}
        intel={intel}
        taskBody={task.body ?? ""}
        stale={stale}
        drafting={false}
        answers={{}}
      />
    );
  else body = <SectionFallback taskId={task.id} sections={sections} stale={stale} readOnly />;
  return (
    <div className={styles.pane} data-testid="stage-pane" data-stage={STAGE} data-read-only="true">
      <NavBar task={task} props={props} />
      <div className={styles.readOnlyBody}>{body}</div>
    </div>
  );
}

function LiveArchitecturePane(props: StagePaneProps) {
  const { taskId } = props;
  const run = useStageRun(taskId, STAGE);
  const agentRunning = LIVE.has(run.pty.status);
  const { task, error, refetch, live, stale, intel, sections } = useArchitectureDocument(taskId, agentRunning);
  const [answers, setAnswers] = useDecisionDrafts(taskId);
  const actions = useArchitectureActions({
    taskId,
    run,
    liveContent: live.content,
    refetch: () => refetch({ silent: true }),
  });
  const retryAttempt = useStageRunStore((state) => state.activeStages[taskId]?.retryAttempt ?? null);
  if (!task) return <TaskMissing error={error} />;

  const pass = stagePass(intel, live.content);
  const stageStatus = task.stages?.[STAGE]?.status ?? null;
  const controllerPending = run.pty.status === "pending";
  const gate: Gate = gateState({ stageStatus, pass, agentRunning, contentRevision: live.revision, controllerPending });
  const drafting = isDrafting(task.events, intel);
  const finished = isTerminalStatus(task.status);
  const startMode = lastStartMode(task.events);

  const navActions =
    finished && !agentRunning ? null : gate === "cold" ? (
      <Button
        variant="primary"
        size="sm"
        loading={run.starting}
        onClick={() => void run.start()}
        data-testid="architecture-start"
      >
        <Icon name="run" size="sm" color="inherit" />
        Start Architecture
      </Button>
    ) : gate === "resume_only" ? (
      <Button
        variant="secondary"
        size="sm"
        loading={run.starting || actions.restarting}
        onClick={() => void actions.restart()}
      >
        Restart Architecture
      </Button>
    ) : agentRunning ? (
      <Button
        variant="ghost"
        size="sm"
        loading={run.aborting}
        aria-label="Abort architecture agent"
        onClick={() => void actions.abort()}
      >
        <Icon name="stop" size="sm" color="inherit" />
        Abort
      </Button>
    ) : null;

  const resumeButton = agentRunning ? null : (
    <Button variant="secondary" size="sm" loading={actions.resuming} onClick={() => void actions.resume()}>
      Resume Session
    </Button>
  );
  let moves: ReactNode = null;
  if (gate === "awaiting_decisions")
    moves = (
      <>
        <Button
          variant="accent"
          size="sm"
          attention
          loading={actions.submitting}
          onClick={() => void actions.submitDecisions()}
        >
          <Icon name="check" size="sm" color="inherit" />
          Submit Decisions
        </Button>
        {resumeButton}
      </>
    );
  else if (gate === "awaiting_full")
    moves = (
      <>
        <Button
          variant="accent"
          size="sm"
          loading={run.approving}
          onClick={() => void actions.approve(sections.map((section) => section.heading))}
        >
          <Icon name="check" size="sm" color="inherit" />
          Approve Architecture
        </Button>
        <Button variant="ghost" size="sm" onClick={() => run.setRequestChangesDialogOpen(true)}>
          Request Changes
        </Button>
        {resumeButton}
      </>
    );
  else if (gate === "approved")
    moves = (
      <Button variant="accent" size="sm" loading={run.advancing} onClick={() => void actions.startImplementation()}>
        <Icon name="arrow-r" size="sm" color="inherit" />
        Start Implementation
      </Button>
    );

  const hasIntel = intel !== null;
  const preview = hasIntel ? (
    <ArchitecturePreview
      taskId={taskId}
      intel={intel}
      taskBody={task.body ?? ""}
      stale={stale}
      drafting={drafting}
      answers={answers}
      onAnswersChange={setAnswers}
    />
  ) : null;
  const fold = FOLD_BAR[run.pty.status];

  let main: ReactNode;
  if (!controllerPending) {
    main = (
      <StageRunFrame
        taskId={taskId}
        stage={STAGE}
        run={run}
        separatorLabel="Resize terminal and sections panels"
        fold={fold ?? null}
        showRunState={!finished}
        awaitingBuilder={gate === "awaiting_decisions" || gate === "awaiting_full"}
        showFailure={run.pty.status === "failed" && !finished}
        retryAttempt={retryAttempt}
        showEnded={run.pty.status === "aborted"}
        showLongRun={agentRunning && startMode === "autonomous"}
        onRestart={() => void actions.resume()}
        onAbort={() => void actions.abort()}
        compactionNudge={false}
        onCrossStageReset={() => {
          useStageRunStore.getState().clearPtyBuffer(taskId);
          clearDrafts(taskId);
        }}
      >
        {preview ?? <SectionFallback taskId={taskId} sections={sections} stale={stale} readOnly={false} />}
      </StageRunFrame>
    );
  } else if (preview) main = <div className={styles.single}>{preview}</div>;
  else if (sections.length > 0)
    main = (
      <div className={styles.single}>
        <SectionFallback taskId={taskId} sections={sections} stale={stale} readOnly={false} />
      </div>
    );
  else
    main = (
      <div className={styles.single}>
        <StageStatusCard
          taskId={taskId}
          stage={STAGE}
          embedded
          hasPriorRun={live.revision > 0}
          busy={run.starting}
          onStart={() => void run.start()}
          onResume={() => void actions.resume()}
        />
      </div>
    );

  return (
    <div
      className={styles.pane}
      data-testid="stage-pane"
      data-stage={STAGE}
      data-gate={gate}
      data-run-status={run.pty.status}
    >
      <NavBar task={task} props={props} actions={navActions} />
      {run.startError ? (
        <div className={styles.startError} role="alert" data-testid="architecture-start-error">
          <Icon name="error" color="error" />
          <div className={styles.startErrorText}>
            <strong>Failed to start architecture agent</strong>
            <span>{run.startError}</span>
          </div>
          <Button variant="primary" size="sm" loading={run.starting} onClick={() => void run.start()}>
            Retry
          </Button>
        </div>
      ) : null}
      {moves ? (
        <div className={styles.actionBar}>
          <ActionBar firstTask={isFunnelTask(taskId)}>{moves}</ActionBar>
        </div>
      ) : null}
      {main}
      <RequestChangesDialog
        open={run.requestChangesDialogOpen}
        onClose={() => run.setRequestChangesDialogOpen(false)}
        onSubmit={actions.sendFeedback}
        taskTitle={task.title}
        stage="Architecture"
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
