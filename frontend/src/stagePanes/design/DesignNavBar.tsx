// The design pane's stage bar with the task's follow-up links, shown both while the designer
// works and when a past design is read.
import { FollowUpLinks } from "../../taskPage/FollowUpLinks";
import { StageNavBar } from "../../taskPage/StageNavBar";
import type { StagePaneProps } from "../../taskPage/stagePaneProps";
import { isTerminalStatus } from "../../taskPage/statusCardModel";
import { isStage } from "../../tasks/stages";
import type { TaskRecord } from "../../tasks/types";

export function DesignLineage({ task }: { task: TaskRecord }) {
  const followsFrom = typeof task.followsFrom === "string" ? task.followsFrom : null;
  return <FollowUpLinks taskId={task.id} followsFrom={followsFrom} followedUpBy={task.followedUpBy} />;
}

export function DesignNavBar({
  task,
  onStageClick,
  viewingStage,
  archived,
  actions,
}: { task: TaskRecord; actions?: React.ReactNode } & Pick<
  StagePaneProps,
  "onStageClick" | "viewingStage" | "archived"
>) {
  return (
    <StageNavBar
      taskId={task.id}
      currentStage={isStage(task.stage) ? task.stage : "implementation"}
      workflowStages={task.workflow?.stages ?? null}
      onStageClick={onStageClick}
      viewingStage={viewingStage}
      taskTitle={task.title}
      lineage={<DesignLineage task={task} />}
      task={task}
      terminal={isTerminalStatus(task.status)}
      archived={archived}
      actions={actions}
    />
  );
}
