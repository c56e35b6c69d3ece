// The stage status card: where the stage stands, what the builder can do next, and the phases.
import type { ReactNode } from "react";
import type { NextAction } from "../tasks/nextAction";
import { agentAtWork, useStageRunStore } from "../stores/stageRunStore";
import { useUnpublishedMerge } from "../stores/unpublishedMerge";
import { isStage } from "../tasks/stages";
import type { TaskRecord } from "../tasks/types";
import { useTask } from "../tasks/useTask";
import { Button } from "../ui/Button";
import { Icon, type IconName } from "../ui/Icon";
import { StageNavBar } from "./StageNavBar";
import { WHAT_HAPPENS } from "./stageTable";
import { cardModel, currentStageStatus, isTerminalStatus, phaseRows, taskPhases } from "./statusCardModel";
import styles from "./StageStatusCard.module.css";

export interface StageStatusCardProps {
  taskId: string;
  /** The stage the card speaks of; the task's current stage when absent. */
  stage?: string;
  readOnly?: boolean;
  embedded?: boolean;
  hasPriorRun?: boolean;
  /**
   * The stage's agent runs in a live session bound to the pane. The card also asks the session
   * hub: an agent the back end started (a revision after a change request) runs unseen by the pane.
   */
  agentRunning?: boolean;
  busy?: boolean;
  onStart?: () => void;
  onResume?: () => void;
  onAdvance?: (model: NextAction) => void;
  onStageClick?: (stage: string) => void;
  viewingStage?: string | null;
  lineage?: ReactNode;
  /** Beside the action: in the navigation bar, or in the approval notice while approval is asked. */
  navExtra?: ReactNode;
  /** A task out of the pipeline: its stage shows as stopped and the agent controls are gone. */
  archived?: boolean;
}

const PILL_ICONS: Record<string, IconName> = { neutral: "info", ready: "info", changes: "warning", approval: "check" };

function ActionButton({
  model,
  busy,
  onStart,
  onResume,
  onAdvance,
  testId,
}: { model: NextAction; busy: boolean; testId: string } & Pick<
  StageStatusCardProps,
  "onStart" | "onResume" | "onAdvance"
>) {
  const { action } = model;
  const run = () => {
    if (action.kind === "start") onStart?.();
    else if (action.kind === "resume" || action.kind === "continue") onResume?.();
    else if (action.kind === "advance") onAdvance?.(model);
  };
  return (
    <Button
      variant={action.tone}
      size="sm"
      attention={action.attention}
      loading={busy}
      onClick={run}
      data-testid={testId}
      data-action={action.kind}
    >
      <Icon name={action.kind === "advance" ? "arrow-r" : "run"} size="sm" color="inherit" />
      {action.label}
    </Button>
  );
}

export function StageStatusCard(props: StageStatusCardProps) {
  const { task, error } = useTask(props.taskId);
  if (!task) {
    return (
      <div className={styles.placeholder} data-testid="stage-status-card">
        {/* Shown in place of the whole pane, so it heads the view as the pane's title would. */}
        <h1 className={styles.placeholderText}>{error === null ? "Loading task..." : "Task not found"}</h1>
      </div>
    );
  }
  return <LoadedCard {...props} task={task} />;
}

function LoadedCard(props: StageStatusCardProps & { task: TaskRecord }) {
  const { task, readOnly = false, embedded = false, hasPriorRun = false, busy = false } = props;
  const stage = props.stage ?? task.stage;
  const hubRun = useStageRunStore((state) => state.activeStages[task.id]);
  const agentRunning = props.agentRunning === true || (agentAtWork(hubRun) && hubRun?.stage === stage);
  const unpublished = useUnpublishedMerge(task);
  const model = cardModel(task, stage, { hasPriorRun, readOnly, agentRunning, unpublished });
  const showAction = !readOnly && model.action.kind !== "none";
  const button = (testId: string) =>
    showAction ? (
      <ActionButton
        model={model}
        busy={busy}
        onStart={props.onStart}
        onResume={props.onResume}
        onAdvance={props.onAdvance}
        testId={testId}
      />
    ) : null;
  const explainer = isStage(stage) ? WHAT_HAPPENS[stage] : undefined;
  const phases =
    stage === "implementation"
      ? phaseRows(taskPhases(task), task.phase ?? 0, task.totalPhases, currentStageStatus(task))
      : [];
  const attention = showAction && model.action.attention;
  // While approval is asked the notice carries the request, its sentence and the decision; the header only names the stage.
  const noticeShown = model.waitingOn === "awaiting_approval" && !embedded && !readOnly;

  const card = (
    <section
      className={styles.card}
      data-testid="stage-status-card"
      data-attention={attention ? "true" : undefined}
      data-waiting-on={model.waitingOn}
    >
      <header className={styles.header}>
        <span className={styles.dot} data-stage={stage} aria-hidden="true" />
        <h2 className={styles.heading}>{model.stageLabel}</h2>
        {model.phase ? (
          <span className={styles.counter}>{`Phase ${model.phase.current} of ${model.phase.total}`}</span>
        ) : null}
        {noticeShown ? null : (
          <>
            <span className={styles.separator} aria-hidden="true" />
            <span className={styles.pill} data-tone={model.pill.tone} data-testid="stage-pill">
              <Icon name={PILL_ICONS[model.pill.tone] ?? "info"} size="sm" color="inherit" />
              {model.pill.label}
            </span>
            <span className={styles.description}>{model.description}</span>
          </>
        )}
      </header>
      {noticeShown ? (
        <div className={styles.notice} data-testid="approval-notice" role="status">
          <Icon name="check" size="sm" color="inherit" />
          <strong>{model.pill.label}</strong>
          <span className={styles.noticeText}>{model.description}</span>
          <span className={styles.noticeActions}>
            {props.navExtra}
            {button("stage-approval-action")}
          </span>
        </div>
      ) : null}
      {phases.length > 0 ? (
        <div className={styles.phases}>
          <h3 className={styles.subheading}>Phases</h3>
          <ol className={styles.phaseList}>
            {phases.map((row) => (
              <li key={row.number} className={styles.phaseRow} data-status={row.status}>
                <span className={styles.phaseNumber}>{`Phase ${row.number}`}</span>
                <span className={styles.phaseTitle}>{row.title}</span>
                <span className={styles.phaseState} data-status={row.status}>
                  {row.label}
                </span>
              </li>
            ))}
          </ol>
        </div>
      ) : null}
      {explainer && model.waitingOn === "not_started" ? (
        <div className={styles.explainer}>
          <h3 className={styles.subheading}>{explainer.heading}</h3>
          <ul>
            {explainer.items.map((item) => (
              <li key={item}>{item}</li>
            ))}
          </ul>
          {!embedded ? button("stage-start-action") : null}
        </div>
      ) : null}
    </section>
  );

  if (embedded) return card;
  const navStage = isStage(task.stage) ? task.stage : "implementation";
  return (
    <div className={styles.view}>
      <StageNavBar
        taskId={task.id}
        currentStage={navStage}
        workflowStages={task.workflow?.stages ?? null}
        onStageClick={props.onStageClick}
        viewingStage={props.viewingStage}
        taskTitle={task.title}
        lineage={props.lineage}
        task={task}
        terminal={isTerminalStatus(task.status)}
        archived={props.archived}
        actions={
          noticeShown ? null : props.navExtra || showAction ? (
            <>
              {props.navExtra}
              {button("stage-action")}
            </>
          ) : null
        }
      />
      {card}
    </div>
  );
}
