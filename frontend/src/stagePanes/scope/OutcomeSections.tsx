// "Expected Outcome" and "Out of Scope": item lists whose items the builder can move across
// while the initial scope is open, with the bar that saves or discards the moves.
import { MarkdownContent } from "../../markdown/MarkdownContent";
import { Button } from "../../ui/Button";
import { pendingText, stagedCount, UPDATING_TEXT, type MoveList } from "./reclassification";
import type { OutcomeItem } from "./scopeDocument";
import type { Reclassification } from "./useReclassification";
import cards from "./scopeCards.module.css";
import styles from "./OutcomeSections.module.css";

const MOVES: Record<MoveList, { heading: string; action: string; pending: string }> = {
  out: { heading: "Expected Outcome", action: "Move out of scope", pending: "Pending — out of scope" },
  in: { heading: "Out of Scope", action: "Move to scope", pending: "Pending — to scope" },
};

export interface OutcomeSectionProps {
  list: MoveList;
  content: string | null;
  items: readonly OutcomeItem[];
  /** Null when the items cannot be moved (scope submitted, or full scope written). */
  moves: Reclassification | null;
}

export function OutcomeSection({ list, content, items, moves }: OutcomeSectionProps) {
  const words = MOVES[list];
  if (content === null || content.trim() === "") return null;
  return (
    <section className={cards.block} aria-label={words.heading}>
      <h3 className={cards.heading}>{words.heading}</h3>
      {moves && items.length > 0 ? (
        <ul className={styles.items}>
          {items.map((item) => {
            const staged = moves.staged[list].has(item.key);
            return (
              <li key={item.key} className={styles.item} data-staged={staged ? "true" : undefined}>
                <span className={styles.text}>{item.text}</span>
                {staged ? <span className={styles.pending}>{words.pending}</span> : null}
                <Button
                  size="sm"
                  variant="ghost"
                  disabled={moves.sending}
                  aria-label={staged ? `Undo move: ${item.text}` : `${words.action}: ${item.text}`}
                  onClick={() => moves.toggle(list, item.key)}
                >
                  {staged ? "Undo" : words.action}
                </Button>
              </li>
            );
          })}
        </ul>
      ) : (
        <MarkdownContent source={content} compact />
      )}
    </section>
  );
}

export function ReclassificationBar({ moves }: { moves: Reclassification }) {
  const count = stagedCount(moves.staged);
  if (count === 0 && moves.notice === null) {
    return moves.updating ? (
      <p className={styles.updating} role="status">
        {UPDATING_TEXT}
      </p>
    ) : null;
  }
  const idle = moves.sending || count === 0;
  return (
    <div className={styles.bar} role="region" aria-label="Pending scope changes">
      <span className={styles.count}>{pendingText(count)}</span>
      {moves.notice ? (
        <span className={styles.notice} role="alert">
          {moves.notice}
        </span>
      ) : null}
      <div className={styles.actions}>
        <Button size="sm" variant="ghost" disabled={idle} onClick={moves.discard}>
          Discard
        </Button>
        <Button size="sm" variant="accent" disabled={idle} onClick={() => void moves.save()}>
          {moves.sending ? "Saving…" : "Save changes"}
        </Button>
      </div>
    </div>
  );
}
