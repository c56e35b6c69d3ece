// The bar across a stage pane: task title, lineage, the stage tabs, the agent controls and the pane's actions.
import { Fragment, type ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { AutonomyPopover } from "../autonomy/AutonomyPopover";
import { ContextGauge } from "../autonomy/ContextGauge";
import { InterjectPopover } from "../autonomy/InterjectPopover";
import { selectGauge, useContextReadingStore } from "../stores/contextReadingStore";
import { useTaskStore } from "../stores/taskStore";
import { STAGE_WORDS, stageState, workflowStages } from "../tasks/stages";
import type { TaskRecord } from "../tasks/types";
import { stageTabName } from "./stageTable";
import styles from "./StageNavBar.module.css";

export interface StageNavBarProps {
  taskId: string;
  currentStage: string;
  workflowStages?: readonly string[] | null;
  onStageClick?: (stage: string) => void;
  viewingStage?: string | null;
  taskTitle?: string;
  lineage?: ReactNode;
  actions?: ReactNode;
  archived?: boolean;
  hideControls?: boolean;
  /** The record the autonomy popover edits; a terminal task shows no agent controls. */
  task?: TaskRecord | null;
  terminal?: boolean;
}

function StageGauge({ taskId, stage }: { taskId: string; stage: string }) {
  const gauge = useContextReadingStore(useShallow((state) => selectGauge(state, "stage", taskId, stage)));
  return <ContextGauge {...gauge} />;
}

export function StageNavBar(props: StageNavBarProps) {
  const {
    taskId,
    onStageClick,
    viewingStage,
    taskTitle,
    lineage,
    actions,
    archived = false,
    hideControls = false,
    task,
    terminal = false,
  } = props;
  const order = workflowStages(props.workflowStages);
  // The task list says which stage's pane the tab shows; the pane's own record can lag behind it
  // for a moment (read again only once the task's files settle), and the bar must not then draw
  // the very stage it heads as one not reached yet.
  const listed = useTaskStore((state) => state.tasks[taskId]?.stage);
  const currentStage =
    listed !== undefined && (order as readonly string[]).includes(listed) ? listed : props.currentStage;
  const controls = !archived && !hideControls && !terminal;

  return (
    <div className={styles.bar} data-testid="stage-nav">
      {taskTitle ? (
        <>
          {/* The page's heading: a screen reader's outline starts at the task. */}
          <h1 className={styles.title} title={taskTitle}>
            {taskTitle}
          </h1>
          <span className={styles.divider} aria-hidden="true" />
        </>
      ) : null}
      {lineage ? (
        <>
          {/* The slot may render nothing; its divider then hides with it. */}
          <span className={styles.lineage}>{lineage}</span>
          <span className={styles.divider} aria-hidden="true" />
        </>
      ) : null}
      <div className={styles.tabs} role="tablist" aria-label="Pipeline stages">
        {order.map((stage, index) => {
          const state = stageState(stage, currentStage, order);
          const clickable = state !== "pending" && onStageClick !== undefined;
          const selected = (state === "active" && !archived) || viewingStage === stage;
          const stopped = archived && state === "active";
          const previousDone = index > 0 && stageState(order[index - 1], currentStage, order) === "done";
          return (
            <Fragment key={stage}>
              {index > 0 ? (
                <span
                  className={styles.connector}
                  data-accent={previousDone && !archived ? "true" : undefined}
                  aria-hidden="true"
                >
                  ›
                </span>
              ) : null}
              <button
                type="button"
                role="tab"
                className={styles.tab}
                data-state={stopped ? "stopped" : state}
                data-stage={stage}
                aria-selected={selected}
                aria-label={stageTabName(STAGE_WORDS[stage].label, state, clickable, archived)}
                disabled={state === "pending"}
                tabIndex={state === "pending" ? -1 : 0}
                onClick={() => clickable && onStageClick?.(stage)}
              >
                {stopped ? <span className={styles.stoppedMarker} aria-hidden="true" /> : null}
                {STAGE_WORDS[stage].label}
              </button>
            </Fragment>
          );
        })}
      </div>
      {controls ? (
        <div className={styles.controls}>
          <InterjectPopover taskId={taskId} />
          {task ? <AutonomyPopover taskId={taskId} task={task} /> : null}
          <span className={styles.divider} aria-hidden="true" />
          <StageGauge taskId={taskId} stage={currentStage} />
        </div>
      ) : null}
      {actions ? <div className={styles.actions}>{actions}</div> : null}
    </div>
  );
}
