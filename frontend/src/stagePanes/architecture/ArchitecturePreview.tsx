// The right column of the architecture pane: what is being built, then either the open decisions,
// the decisions made while the full plan is drafted, or the full architecture.
import { decisionsMade, type Answers, type Decision, type Intel } from "./architectureIntel";
import { DecisionCarousel } from "./DecisionCarousel";
import { FullArchitectureView } from "./FullArchitectureView";
import { PreviewTitle, WhatWeAreBuilding } from "./PreviewParts";
import styles from "./ArchitecturePreview.module.css";

export function DecisionsMadeList({ decisions, answers }: { decisions: readonly Decision[]; answers: Answers }) {
  if (decisions.length === 0) return <p className={styles.muted}>No open decisions were raised.</p>;
  return (
    <ul className={styles.madeList} data-testid="decisions-made">
      {decisionsMade(decisions, answers).map((made) => (
        <li key={made.id} className={styles.made}>
          <span className={styles.madeWhat}>{made.what}</span>
          <span className={styles.madeAnswer}>
            {made.answer}
            {made.recommended ? <span className={styles.tag}>recommended</span> : null}
          </span>
        </li>
      ))}
    </ul>
  );
}

export interface ArchitecturePreviewProps {
  taskId: string;
  intel: Intel | null;
  taskBody: string;
  whatWeAreBuilding?: string;
  stale: boolean;
  drafting: boolean;
  answers: Answers;
  onAnswersChange?: (answers: Answers) => void;
}

export function ArchitecturePreview(props: ArchitecturePreviewProps) {
  const { taskId, intel, taskBody, whatWeAreBuilding, stale, drafting, answers, onAnswersChange } = props;
  if (intel?.pass === "full")
    return (
      <FullArchitectureView
        taskId={taskId}
        intel={intel}
        taskBody={taskBody}
        whatWeAreBuilding={whatWeAreBuilding}
        stale={stale}
      />
    );
  const what = <WhatWeAreBuilding text={whatWeAreBuilding} taskBody={taskBody} />;
  let body;
  if (intel === null) {
    body = (
      <p className={styles.waiting}>
        <span className={styles.pulse} aria-hidden="true" />
        Waiting for first draft...
      </p>
    );
  } else if (drafting || !onAnswersChange) {
    body = (
      <>
        {what}
        {drafting ? (
          <>
            <p className={styles.passBanner}>Pass 2 of 2 · Full architecture</p>
            <p className={styles.waiting} role="status">
              <span className={styles.pulse} aria-hidden="true" />
              Drafting the full architecture from your decisions...
            </p>
          </>
        ) : null}
        <section className={styles.section} aria-label="Decisions made">
          <h3 className={styles.sectionHeading}>Decisions made</h3>
          <DecisionsMadeList decisions={intel.decisions} answers={intel.answers ?? answers} />
        </section>
      </>
    );
  } else {
    body = (
      <>
        {what}
        <p className={styles.passBanner}>Pass 1 of 2 · Decisions</p>
        <DecisionCarousel taskId={taskId} decisions={intel.decisions} answers={answers} onChange={onAnswersChange} />
      </>
    );
  }
  return (
    <div className={styles.preview} data-testid="architecture-preview" data-pass={intel?.pass ?? "none"}>
      <header className={styles.header}>
        <PreviewTitle stale={stale} />
      </header>
      <div className={styles.body}>{body}</div>
    </div>
  );
}
