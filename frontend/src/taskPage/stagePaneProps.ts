// What every stage pane is given by the task tab.
export interface StagePaneProps {
  taskId: string;
  stage: string;
  /** A stage other than the current one is shown read-only: its document, no actions, no terminal. */
  readOnly?: boolean;
  onStageClick?: (stage: string) => void;
  viewingStage?: string | null;
  archived?: boolean;
}
