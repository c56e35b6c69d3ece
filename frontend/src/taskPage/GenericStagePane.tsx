// One pane for every stage: the status card over the stage document and the agent's terminal,
// with the builder's start, resume, advance, approve and request-changes actions.
import { useRef, useState } from "react";
import { completeTask } from "../commands/api/tasks";
import { approvePhase, getLatestClaudeSession, requestChanges, requestPhaseChanges, startStageAgent } from "../commands/api/stages";
import { displayError } from "../commands/errors";
import { reportError } from "../reporting/crash";
import { useStageRun } from "../sessions/useStageRun";
import { useTaskStore } from "../stores/taskStore";
import type { NextAction } from "../tasks/nextAction";
import { stageLabel } from "../tasks/stages";
import { stageContentRevision } from "../tasks/taskState";
import type { TaskRecord } from "../tasks/types";
import { useLiveStageContent } from "../tasks/useLiveStageContent";
import { useTask } from "../tasks/useTask";
import { RequestChangesDialog } from "../taskActions/RequestChangesDialog";
import { Button } from "../ui/Button";
import { AmendmentsBanner } from "./AmendmentsBanner";
import { FollowUpLinks } from "./FollowUpLinks";
import { SessionEndedBanner } from "./SessionEndedBanner";
import { StageDocument } from "./StageDocument";
import { StageStatusCard } from "./StageStatusCard";
import { StageTerminal } from "./StageTerminal";
import { StaleBadge } from "./StaleBadge";
import { cardModel, feedbackIsForPhase } from "./statusCardModel";
import { TerminalIdleNotice } from "./TerminalIdleNotice";
import { toastStageFailure } from "./stageFailure";
import { useStaleness } from "./useStaleness";
import type { StagePaneProps } from "./stagePaneProps";
import styles from "./GenericStagePane.module.css";


export type { StagePaneProps };

const ENDED = new Set(["failed", "aborted"]);
const LIVE = new Set(["running", "retrying"]);

function useStageDocument(taskId: string, stage: string, running: boolean) {
  const { task, refetch } = useTask(taskId);
  const live = useLiveStageContent(taskId, stage, task, running, refetch);
  const stale = useStaleness(live.revision, stageContentRevision(task?.events, stage));
  return { task, refetch, live, stale };
}

function Lineage({ task }: { task: TaskRecord | null }) {
  if (!task) return null;
  const followsFrom = typeof task.followsFrom === "string" ? task.followsFrom : null;
  return <FollowUpLinks taskId={task.id} followsFrom={followsFrom} followedUpBy={task.followedUpBy} />;
}

export function GenericStagePane(props: StagePaneProps) {
  return props.readOnly ? <ViewedStagePane {...props} /> : <LiveStagePane {...props} />;
}

/** A stage other than the current one, or a task reverted to the backlog: its document, no actions and no terminal. */
function ViewedStagePane({ taskId, stage, onStageClick, viewingStage, archived }: StagePaneProps) {
  const { task, live, stale } = useStageDocument(taskId, stage, false);
  return (
    <div className={styles.pane} data-testid="stage-pane" data-stage={stage} data-read-only="true">
      <StageStatusCard
        taskId={taskId}
        stage={stage}
        readOnly
        archived={archived}
        onStageClick={onStageClick}
        viewingStage={viewingStage}
        lineage={<Lineage task={task} />}
      />
      <div className={styles.split}>
        <div className={styles.documentColumn}>
          <StaleBadge visible={stale} />
          <StageDocument stage={stage} content={live.content} />
        </div>
      </div>
    </div>
  );
}

function LiveStagePane({ taskId, stage, onStageClick, viewingStage }: StagePaneProps) {
  const run = useStageRun(taskId, stage);
  const { task, refetch, live, stale } = useStageDocument(taskId, stage, run.pty.status === "running");
  const [acting, setActing] = useState(false);
  const ended = ENDED.has(run.pty.status);
  const agentRunning = LIVE.has(run.pty.status);
  const busy = acting || run.starting || run.advancing || run.approving;
  const hasPriorRun = ended || run.pty.status === "completed" || live.revision > 0;
  // The card's own reading, so that the pane offers a decision only where the card asks for one.
  const model = task ? cardModel(task, stage, { hasPriorRun, readOnly: false, agentRunning }) : null;
  const awaitingApproval = model?.waitingOn === "awaiting_approval";

  const act = async (what: string, action: () => Promise<unknown>) => {
    setActing(true);
    try {
      await action();
    } catch (error) {
      toastStageFailure(error);
      reportError({ category: `stage.${what}`, extra: { taskId, stage } }, error);
    } finally {
      setActing(false);
      refetch({ silent: true });
    }
  };

  const advance = (model: NextAction) =>
    void act("advance", async () => {
      if (model.waitingOn === "ready_to_advance" && model.nextStage) return run.advance(model.nextStage);
      if (!model.stageComplete) {
        await approvePhase(taskId, task?.phase ?? 0);
        return useTaskStore.getState().refresh();
      }
      if (model.nextStage) return run.approve(model.nextStage);
      await completeTask(taskId);
      return useTaskStore.getState().refresh();
    });

  // Continues the stage's last agent conversation when the ledger knows one.
  const resuming = useRef(false);
  const resume = () => {
    if (busy || resuming.current) return;
    resuming.current = true;
    setActing(true);
    run.setStartError(null);
    void (async () => {
      try {
        const latest = (await getLatestClaudeSession("stage", taskId, stage).catch(() => null)) as { claudeSessionUuid?: string } | null;
        const result = (await startStageAgent({ taskId, stage, mode: "continue", resumeSessionId: latest?.claudeSessionUuid ?? null })) as { sessionId?: string } | null;
        if (result?.sessionId) run.pty.register(result.sessionId, stage);
      } catch (error) {
        run.setStartError(displayError(error));
        reportError({ category: "stage.resume", extra: { taskId, stage } }, error);
      } finally {
        resuming.current = false;
        setActing(false);
      }
    })();
  };

  const sendFeedback = async (feedback: string) => {
    if (model && feedbackIsForPhase(stage, model)) await requestPhaseChanges(taskId, task?.phase ?? 0, feedback);
    else await requestChanges(taskId, feedback);
    await useTaskStore.getState().refresh();
    refetch({ silent: true });
  };

  const requestChangesButton = awaitingApproval ? (
    <Button variant="ghost" size="sm" disabled={busy} onClick={() => run.setRequestChangesDialogOpen(true)} data-testid="request-changes">
      Request changes
    </Button>
  ) : null;

  return (
    <div className={styles.pane} data-testid="stage-pane" data-stage={stage} data-run-status={run.pty.status}>
      <StageStatusCard
        taskId={taskId}
        stage={stage}
        hasPriorRun={hasPriorRun}
        agentRunning={agentRunning}
        busy={busy}
        onStart={() => void run.start()}
        onResume={resume}
        onAdvance={advance}
        onStageClick={onStageClick}
        viewingStage={viewingStage}
        lineage={<Lineage task={task} />}
        navExtra={requestChangesButton}
      />
      <div className={styles.banners}>
        {run.startError ? (
          <p role="alert" className={styles.error}>
            {run.startError}
          </p>
        ) : null}
        {ended ? <SessionEndedBanner stage={stage} onResume={resume} emphasise={!awaitingApproval} /> : null}
        <AmendmentsBanner events={task?.events} />
      </div>
      <div className={styles.split}>
        <div className={styles.documentColumn}>
          <StaleBadge visible={stale} />
          <StageDocument stage={stage} content={live.content} />
        </div>
        <div className={styles.terminalColumn} data-session={run.pty.sessionId ?? ""} data-status={run.pty.status}>
          <StageTerminal paneId={taskId} stage={stage} onData={(data) => void run.pty.write(data)} onResize={run.pty.resize} onTerminalReady={run.setTerminal} />
          {run.pty.sessionId === null ? <TerminalIdleNotice stage={stage} startOffered={model?.action.kind === "start"} /> : null}
        </div>
      </div>
      <RequestChangesDialog
        open={run.requestChangesDialogOpen}
        onClose={() => run.setRequestChangesDialogOpen(false)}
        onSubmit={sendFeedback}
        taskTitle={task?.title ?? ""}
        stage={stageLabel(stage)}
      />
    </div>
  );
}
