// The release stage's pane (for now the general stage pane).
import { GenericStagePane } from "../../taskPage/GenericStagePane";
import type { StagePaneProps } from "../../taskPage/stagePaneProps";

export function ReleasePane(props: StagePaneProps) {
  return <GenericStagePane {...props} />;
}
