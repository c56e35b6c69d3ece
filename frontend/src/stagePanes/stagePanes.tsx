// The pane each stage mounts in a task tab. Each pane is fetched and parsed the first time a
// tab shows its stage: the idle window opens no task, and a tab needs one stage's pane, so
// the page's start carries none of them and a web process keeps only the code of panes shown.
import type { ComponentType } from "react";
import type { StagePaneProps } from "../taskPage/stagePaneProps";
import { onFirstUse } from "../ui/onFirstUse";

const paneOnFirstUse = (load: () => Promise<ComponentType<StagePaneProps>>) =>
  onFirstUse(load, "stage-pane-loading", "Loading the stage");

const ImplementationPane = paneOnFirstUse(
  async () => (await import("./implementation/ImplementationPane")).ImplementationPane,
);

const PANES: Record<string, ComponentType<StagePaneProps>> = {
  scope: paneOnFirstUse(async () => (await import("./scope/ScopePane")).ScopePane),
  design: paneOnFirstUse(async () => (await import("./design/DesignPane")).DesignPane),
  architecture: paneOnFirstUse(async () => (await import("./architecture/ArchitecturePane")).ArchitecturePane),
  implementation: ImplementationPane,
  review: paneOnFirstUse(async () => (await import("./review/ReviewPane")).ReviewPane),
  release: paneOnFirstUse(async () => (await import("./release/ReleasePane")).ReleasePane),
};

/** The pane of a stage; a stage outside the pipeline is shown as implementation, as the frame does. */
export function paneForStage(stage: string): ComponentType<StagePaneProps> {
  return PANES[stage] ?? ImplementationPane;
}
