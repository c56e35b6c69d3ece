// A task active on another machine (for now its stage, read-only).
import { GenericStagePane } from "../../taskPage/GenericStagePane";
import type { StagePaneProps } from "../../taskPage/stagePaneProps";

export function ActiveElsewhereView(props: StagePaneProps) {
  return <GenericStagePane {...props} readOnly />;
}
