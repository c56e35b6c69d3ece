// The architecture stage's pane (for now the general stage pane).
import { GenericStagePane } from "../../taskPage/GenericStagePane";
import type { StagePaneProps } from "../../taskPage/stagePaneProps";

export function ArchitecturePane(props: StagePaneProps) {
  return <GenericStagePane {...props} />;
}
