// A stage view's split: the agent's terminal part on the left, the stage's document on the right,
// with a draggable divider whose share is kept per task and stage.
import { useEffect, useRef, type CSSProperties, type ReactNode } from "react";
import { useTaskViewStore } from "../stores/taskViewStore";
import { isStage, DEFAULT_TERMINAL_SHARE } from "../tasks/stages";
import { splitBounds, startSplitDrag, useSplitContainerTop } from "../tasks/splitLayout";
import styles from "./StageSplit.module.css";

export interface StageSplitProps {
  taskId: string;
  stage: string;
  /** The divider's accessible name, e.g. "Resize terminal and preview panels". */
  separatorLabel: string;
  terminal: ReactNode;
  document: ReactNode;
}

const KEY_STEP = 2;

export function useSplitPercent(taskId: string, stage: string): number {
  const stored = useTaskViewStore((state) => state.splitPercents[`${taskId}:${stage}`]);
  return stored ?? (isStage(stage) ? DEFAULT_TERMINAL_SHARE[stage] : 40);
}

export function StageSplit({ taskId, stage, separatorLabel, terminal, document: documentPart }: StageSplitProps) {
  const container = useRef<HTMLDivElement>(null);
  const share = useSplitPercent(taskId, stage);
  const setShare = (percent: number) => useTaskViewStore.getState().setSplitPercent(taskId, stage, percent);
  const endDrag = useRef<(() => void) | null>(null);
  useSplitContainerTop(container);
  useEffect(() => () => endDrag.current?.(), []);

  const onMouseDown = (event: React.MouseEvent) => {
    if (event.button !== 0 || !container.current) return;
    event.preventDefault();
    endDrag.current?.();
    endDrag.current = startSplitDrag(container.current, setShare);
  };
  // The keyboard moves the divider in small steps within the same bounds as a drag.
  const onKeyDown = (event: React.KeyboardEvent) => {
    const step = event.key === "ArrowLeft" ? -KEY_STEP : event.key === "ArrowRight" ? KEY_STEP : 0;
    if (step === 0) return;
    event.preventDefault();
    const { lower, upper } = splitBounds(container.current?.getBoundingClientRect().width ?? 0);
    setShare(Math.min(upper, Math.max(lower, share + step)));
  };

  return (
    <div
      ref={container}
      className={styles.split}
      data-testid="stage-split"
      style={{ "--split-percent": `${share}%` } as CSSProperties}
    >
      <div className={styles.terminalPart} data-testid="stage-split-terminal">
        {terminal}
      </div>
      <div
        role="separator"
        aria-orientation="vertical"
        aria-label={separatorLabel}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(share)}
        tabIndex={0}
        className={styles.divider}
        onMouseDown={onMouseDown}
        onKeyDown={onKeyDown}
      />
      <div className={styles.documentPart} data-testid="stage-split-document">
        {documentPart}
      </div>
    </div>
  );
}
