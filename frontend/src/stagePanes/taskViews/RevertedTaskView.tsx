// A task reverted to the backlog (for now its stage, stopped and read-only).
import { GenericStagePane } from "../../taskPage/GenericStagePane";
import type { StagePaneProps } from "../../taskPage/stagePaneProps";

export function RevertedTaskView(props: StagePaneProps) {
  return <GenericStagePane {...props} readOnly archived />;
}
