// The pieces both no-longer-worked-here task views are built from: the glyphs, the hero,
// a fact row and the stage pill with its colour swatch.
import type { CSSProperties, ReactNode } from "react";
import { useTaskViewStore } from "../../stores/taskViewStore";
import { Icon } from "../../ui/Icon";
import { phaseLine, stageColor, stageLabel } from "./taskViewText";
import styles from "./TaskViews.module.css";

export function ReturnGlyph() {
  return (
    <svg className={styles.glyph} viewBox="0 0 16 16" fill="none" aria-hidden="true">
      <path
        d="M6 3.5 2.5 7 6 10.5"
        stroke="currentColor"
        strokeWidth="1.5"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
      <path d="M3 7h6.5a4 4 0 0 1 0 8H8" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
    </svg>
  );
}

export function ArrowGlyph() {
  return (
    <svg className={styles.glyph} viewBox="0 0 16 16" fill="none" aria-hidden="true">
      <path
        d="M3 8h10M9 4l4 4-4 4"
        stroke="currentColor"
        strokeWidth="1.5"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}

export function PadlockGlyph() {
  return <Icon name="lock" size="sm" color="inherit" />;
}

/** The chip in the navigation bar's action slot that says why nothing can be done here. */
export function StateChip({ glyph, children }: { glyph: ReactNode; children: ReactNode }) {
  return (
    <span className={styles.chip} data-testid="task-view-chip">
      {glyph}
      {children}
    </span>
  );
}

export function TaskViewHero(props: { glyph: ReactNode; badge: string; title: string; statement: string }) {
  return (
    <header className={styles.hero}>
      <span className={styles.badge}>
        {props.glyph}
        {props.badge}
      </span>
      <h1 className={styles.title}>{props.title}</h1>
      <p className={styles.statement}>{props.statement}</p>
    </header>
  );
}

export function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className={styles.fact}>
      <dt className={styles.factLabel}>{label}</dt>
      <dd className={styles.factValue}>{children}</dd>
    </div>
  );
}

export interface StagePillProps {
  stage: string;
  phase?: number;
  totalPhases?: number;
  /** The custom property that carries the swatch colour, one name per view. */
  colorVariable: "--reverted-stage-color" | "--foreign-stage-color";
}

export function StagePill({ stage, phase, totalPhases, colorVariable }: StagePillProps) {
  const color = stageColor(stage);
  const style = color ? ({ [colorVariable]: color } as CSSProperties) : undefined;
  const phaseText = phaseLine(stage, phase, totalPhases);
  return (
    <>
      <span className={styles.pill} style={style} data-stage={stage} data-testid="task-view-stage">
        <span className={styles.swatch} aria-hidden="true" />
        {stageLabel(stage)}
      </span>
      {phaseText ? <span className={styles.sub}>{phaseText}</span> : null}
    </>
  );
}

/**
 * Choosing a stage in these views always opens its pane, the task's own stage too: the frame
 * reads a choice of the current stage as "no choice", which would leave the builder here.
 */
export function chooseStage(taskId: string): (stage: string) => void {
  return (stage) => useTaskViewStore.getState().setViewingStage(taskId, stage);
}
