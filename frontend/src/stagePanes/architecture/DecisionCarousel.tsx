// The architect's open decisions, one card at a time: pick an option or answer in your own words;
// a pick moves on to the next decision after a moment, and the dots show what is answered.
import { useEffect, useRef, useState } from "react";
import { Icon } from "../../ui/Icon";
import { isAnswerGiven, typedAnswer, withAnswer, type Answer, type Answers, type Decision } from "./architectureIntel";
import { readCarouselIndex, writeCarouselIndex } from "./decisionDrafts";
import styles from "./DecisionCarousel.module.css";

export const AUTO_ADVANCE_MS = 1000;

interface DecisionCardProps {
  decision: Decision;
  position: number;
  total: number;
  answer: Answer | undefined;
  flashing: number | null;
  onPick: (optionIndex: number) => void;
  onType: (text: string) => void;
}

export function DecisionCard({ decision, position, total, answer, flashing, onPick, onType }: DecisionCardProps) {
  const typed = answer?.kind === "freeform" ? answer.text : "";
  const fieldId = `arch-decision-freeform-${decision.id}`;
  return (
    <article className={styles.card} data-testid="decision-card" data-decision-id={decision.id}>
      <p className={styles.counter}>{`Decision ${position + 1} of ${total}`}</p>
      <h3 className={styles.what}>{decision.what}</h3>
      {decision.why.trim() !== "" ? (
        <div className={styles.why}>
          <span className={styles.whyLabel}>Why it matters</span>
          <p>{decision.why}</p>
        </div>
      ) : null}
      <div className={styles.options}>
        {decision.options.map((option, index) => {
          const chosen = answer?.kind === "option" && answer.optionIndex === index;
          return (
            <button
              key={index}
              type="button"
              className={styles.option}
              aria-pressed={chosen}
              data-flash={flashing === index ? "true" : undefined}
              onClick={() => onPick(index)}
            >
              <span className={styles.optionHead}>
                <span className={styles.optionLabel}>{option.label}</span>
                {option.recommended ? <span className={styles.recommended}>Recommended</span> : null}
              </span>
              {option.detail ? <span className={styles.optionDetail}>{option.detail}</span> : null}
            </button>
          );
        })}
      </div>
      <label className={styles.freeformLabel} htmlFor={fieldId}>
        Or answer in your own words <span className={styles.hint}>optional</span>
      </label>
      <textarea
        id={fieldId}
        className={styles.freeform}
        rows={3}
        placeholder="Type your answer..."
        value={typed}
        data-answered={typed.trim() !== "" ? "true" : undefined}
        onChange={(event) => onType(event.target.value)}
      />
    </article>
  );
}

export interface DecisionCarouselProps {
  taskId: string;
  decisions: readonly Decision[];
  answers: Answers;
  onChange: (answers: Answers) => void;
}

export function DecisionCarousel({ taskId, decisions, answers, onChange }: DecisionCarouselProps) {
  const [position, setPosition] = useState(() => readCarouselIndex(taskId));
  const [flashing, setFlashing] = useState<number | null>(null);
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const total = decisions.length;

  const cancelPending = () => {
    if (pending.current !== null) clearTimeout(pending.current);
    pending.current = null;
  };
  useEffect(() => cancelPending, []);

  if (total === 0) {
    return (
      <div className={styles.empty} data-testid="decision-carousel-empty">
        <Icon name="check" color="success" />
        <p className={styles.emptyTitle}>No open decisions</p>
        <p>The architecture is unambiguous. You can submit to generate the full plan.</p>
      </div>
    );
  }

  const shown = Math.min(position, total - 1);
  const moveTo = (index: number) => {
    cancelPending();
    setFlashing(null);
    const next = Math.min(total - 1, Math.max(0, index));
    setPosition(next);
    writeCarouselIndex(taskId, next);
  };
  const decision = decisions[shown];

  const pick = (optionIndex: number) => {
    cancelPending();
    onChange(withAnswer(answers, decision.id, { kind: "option", optionIndex }));
    setFlashing(optionIndex);
    pending.current = setTimeout(() => {
      pending.current = null;
      setFlashing(null);
      const next = Math.min(total - 1, shown + 1);
      setPosition(next);
      writeCarouselIndex(taskId, next);
    }, AUTO_ADVANCE_MS);
  };

  const type = (text: string) => {
    cancelPending();
    setFlashing(null);
    onChange(withAnswer(answers, decision.id, typedAnswer(text)));
  };

  return (
    <div className={styles.carousel} data-testid="decision-carousel">
      <div className={styles.rail}>
        <span className={styles.railCounter}>{`Decision ${shown + 1} of ${total}`}</span>
        <button
          type="button"
          className={styles.step}
          aria-label="Previous decision"
          title="Previous decision"
          disabled={shown === 0}
          onClick={() => moveTo(shown - 1)}
        >
          <Icon name="chevron-l" size="sm" color="inherit" />
        </button>
        <button
          type="button"
          className={styles.step}
          aria-label="Next decision"
          title="Next decision"
          disabled={shown === total - 1}
          onClick={() => moveTo(shown + 1)}
        >
          <Icon name="chevron-r" size="sm" color="inherit" />
        </button>
      </div>
      <DecisionCard
        key={decision.id}
        decision={decision}
        position={shown}
        total={total}
        answer={answers[decision.id]}
        flashing={flashing}
        onPick={pick}
        onType={type}
      />
      <div className={styles.dots}>
        {decisions.map((item, index) => {
          const answered = isAnswerGiven(answers[item.id]);
          const state = index === shown ? "current" : answered ? "answered" : "pending";
          return (
            <button
              key={item.id}
              type="button"
              className={styles.dot}
              data-state={state}
              aria-label={`Go to decision ${index + 1}${answered ? ", answered" : ""}`}
              aria-current={index === shown ? "step" : undefined}
              onClick={() => moveTo(index)}
            />
          );
        })}
      </div>
      <p className={styles.footHint}>Pick an option or type an answer · Submit Decisions at the top commits all</p>
    </div>
  );
}
