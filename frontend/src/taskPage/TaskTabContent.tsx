// A task tab's content: the pane of the stage being viewed.
import { useEffect, useRef } from "react";
import { useAppStore } from "../stores/appStore";
import { useTaskStore } from "../stores/taskStore";
import { useTaskViewStore } from "../stores/taskViewStore";
import { Button } from "../ui/Button";
import { GenericStagePane } from "./GenericStagePane";
import { shownStage } from "./stageTable";
import styles from "./TaskTabContent.module.css";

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
            <h2 className={styles.heading}>Task not found</h2>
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
          <p className={styles.text}>Loading task...</p>
        )}
      </div>
    );
  }

  const { stage, readOnly } = shownStage(summary.stage, viewing);
  // Until the reverted-task view exists, a reverted task shows its stage stopped and read-only.
  const reverted = !readOnly && summary.revertedToBacklog === true;
  const onStageClick = (clicked: string) => setViewingStage(taskId, clicked === summary.stage ? null : clicked);
  return (
    <div className={styles.content} data-testid="task-tab-content" data-task-id={taskId}>
      <GenericStagePane
        key={`${taskId}:${stage}`}
        taskId={taskId}
        stage={stage}
        readOnly={readOnly || reverted}
        archived={reverted}
        onStageClick={onStageClick}
        viewingStage={viewing ?? null}
      />
    </div>
  );
}
