// The design stage's pane: the designer agent's terminal beside the design preview, and the
// builder's start, abort, approve and request-changes decisions.
import type { StagePaneProps } from "../../taskPage/stagePaneProps";
import type { TaskRecord } from "../../tasks/types";
import { useLiveStageContent } from "../../tasks/useLiveStageContent";
import { useTask } from "../../tasks/useTask";
import { DesignNavBar } from "./DesignNavBar";
import { DesignPreview } from "./DesignPreview";
import { LiveDesignPane } from "./LiveDesignPane";
import styles from "./DesignPane.module.css";

export function DesignPane(props: StagePaneProps) {
  const { task, error } = useTask(props.taskId);
  if (!task)
    return (
      <div className={styles.placeholder} data-testid="stage-pane" data-stage="design">
        {error === null ? "Loading task..." : "Task not found"}
      </div>
    );
  return props.readOnly ? <ViewedDesignPane {...props} task={task} /> : <LiveDesignPane {...props} />;
}

/** The design of a stage the task has moved past (or of a task out of the pipeline): to read, not to act on. */
function ViewedDesignPane({
  task,
  taskId,
  onStageClick,
  viewingStage,
  archived,
}: StagePaneProps & { task: TaskRecord }) {
  const { refetch } = useTask(taskId);
  const live = useLiveStageContent(taskId, "design", task, false, refetch);
  return (
    <div className={styles.pane} data-testid="stage-pane" data-stage="design" data-read-only="true">
      <DesignNavBar task={task} onStageClick={onStageClick} viewingStage={viewingStage} archived={archived} />
      <div className={styles.previewOnly}>
        <DesignPreview
          taskId={taskId}
          content={live.content}
          taskBody={task.body}
          stale={false}
          revising={false}
          lastDispatchAt={null}
          sendingEnabled={false}
        />
      </div>
    </div>
  );
}
