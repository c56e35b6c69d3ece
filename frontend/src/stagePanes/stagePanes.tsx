// The pane each stage mounts in a task tab.
import type { ComponentType } from "react";
import type { StagePaneProps } from "../taskPage/stagePaneProps";
import { ArchitecturePane } from "./architecture/ArchitecturePane";
import { DesignPane } from "./design/DesignPane";
import { ImplementationPane } from "./implementation/ImplementationPane";
import { ReleasePane } from "./release/ReleasePane";
import { ReviewPane } from "./review/ReviewPane";
import { ScopePane } from "./scope/ScopePane";

const PANES: Record<string, ComponentType<StagePaneProps>> = {
  scope: ScopePane,
  design: DesignPane,
  architecture: ArchitecturePane,
  implementation: ImplementationPane,
  review: ReviewPane,
  release: ReleasePane,
};

/** The pane of a stage; a stage outside the pipeline is shown as implementation, as the frame does. */
export function paneForStage(stage: string): ComponentType<StagePaneProps> {
  return PANES[stage] ?? ImplementationPane;
}
