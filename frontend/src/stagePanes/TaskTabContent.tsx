// A task tab's content: the pane of the stage being viewed.
import { useEffect, useRef } from "react";
import { useAppStore } from "../stores/appStore";
import { useTaskStore } from "../stores/taskStore";
import { useTaskViewStore } from "../stores/taskViewStore";
import { Button } from "../ui/Button";
import { paneForStage } from "./stagePanes";
import { ActiveElsewhereView } from "./taskViews/ActiveElsewhereView";
import { RevertedTaskView } from "./taskViews/RevertedTaskView";
import { shownStage } from "../taskPage/stageTable";
import { isTerminalStatus } from "../taskPage/statusCardModel";
import styles from "../taskPage/TaskTabContent.module.css";
import { WorktreeAssetNotesBanner } from "../taskPage/WorktreeAssetNotesBanner";
import { CancelledBanner } from "../taskPage/CancelledBanner";

export function TaskTabContent({ taskId }: { taskId: string }) {
  const summary = useTaskStore((state) => state.tasks[taskId]);
  const loaded = useTaskStore((state) => state.hasLoadedOnce);
  const viewing = useTaskViewStore((state) => state.viewingStages[taskId]);
  const setViewingStage = useTaskViewStore((state) => state.setViewingStage);
  const currentStage = summary?.stage;

  // A stage change (the agent handed off, the builder advanced) brings the tab back to the live stage.
  const lastStage = useRef(currentStage);
  useEffect(() => {
    if (lastStage.current !== undefined && currentStage !== undefined && lastStage.current !== currentStage) {
      useTaskViewStore.getState().setViewingStage(taskId, null);
    }
    lastStage.current = currentStage;
  }, [taskId, currentStage]);

  if (!summary) {
    return (
      <div className={styles.placeholder} data-testid="task-tab-content" data-task-id={taskId}>
        {loaded ? (
          <>
            <h1 className={styles.heading}>Task not found</h1>
            <p className={styles.text}>This task may have been deleted</p>
            <Button
              variant="secondary"
              size="sm"
              onClick={() => {
                useAppStore.getState().closeTab(taskId);
                useTaskViewStore.getState().clearTask(taskId);
              }}
            >
              Close tab
            </Button>
          </>
        ) : (
          <h1 className={styles.text}>Loading task...</h1>
        )}
      </div>
    );
  }

  const { stage, readOnly } = shownStage(summary.stage, viewing);
  const onStageClick = (clicked: string) => setViewingStage(taskId, clicked === summary.stage ? null : clicked);
  const paneProps = { taskId, stage, readOnly, onStageClick, viewingStage: viewing ?? null };
  const chosen = viewing !== undefined && viewing !== null;
  // A task that left the pipeline shows its stage as a record: the store follows the task's files,
  // so a cancel from anywhere takes the moving controls off this page as soon as it lands.
  const terminal = isTerminalStatus(summary.status);
  let pane;
  if (!chosen && summary.revertedToBacklog === true)
    pane = <RevertedTaskView key={`${taskId}:reverted`} {...paneProps} />;
  else if (!chosen && summary.ownership === "foreign" && !terminal)
    pane = <ActiveElsewhereView key={`${taskId}:elsewhere`} {...paneProps} />;
  else {
    const Pane = paneForStage(stage);
    pane = (
      <Pane
        key={`${taskId}:${stage}`}
        {...paneProps}
        readOnly={
          readOnly || terminal || summary.revertedToBacklog === true || (summary.ownership === "foreign" && !terminal)
        }
      />
    );
  }
  return (
    <div className={styles.content} data-testid="task-tab-content" data-task-id={taskId}>
      {terminal ? null : <WorktreeAssetNotesBanner taskId={taskId} />}
      {/* A task sent back to the backlog lives on as its backlog item: re-opening it would run the
          same work twice, so its page is the record of the revert alone. */}
      {summary.status === "cancelled" && summary.revertedToBacklog !== true ? (
        <CancelledBanner taskId={taskId} taskTitle={summary.title} />
      ) : null}
      {pane}
    </div>
  );
}
