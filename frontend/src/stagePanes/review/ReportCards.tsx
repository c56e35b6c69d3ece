// The report's cards: a status card (checks, criteria) with its segment bar, and a scan card
// (required changes, findings, decisions) that shows its first items and folds the rest.
import { useMemo, type ReactNode } from "react";
import { renderInlineMarkdown } from "../../markdown/renderMarkdown";
import { Icon } from "../../ui/Icon";
import { countPillText, escapeAngles, plural, statusCardName, type StatusCardModel } from "./reportCards";
import { referenceText, splitByReferences, type FileReference } from "./reviewModel";
import styles from "./review.module.css";

export type JumpToChange = (reference: FileReference) => void;

export function ViewChangeButton({
  reference,
  onJump,
  children,
}: {
  reference: FileReference;
  onJump: JumpToChange;
  children?: ReactNode;
}) {
  const place = referenceText(reference);
  return (
    <button
      type="button"
      className={styles.changeLink}
      aria-label={`View change at ${place}`}
      onClick={() => onJump(reference)}
    >
      {children ?? place}
    </button>
  );
}

/** A text whose file places are links to the change. */
export function TextWithReferences({ text, onJump }: { text: string; onJump: JumpToChange }) {
  return (
    <>
      {splitByReferences(text).map((part, index) =>
        typeof part === "string" ? (
          <span key={index}>{part}</span>
        ) : (
          <ViewChangeButton key={index} reference={part} onJump={onJump} />
        ),
      )}
    </>
  );
}

export function StatusCard({
  card,
  expanded,
  onToggle,
  onJump,
}: {
  card: StatusCardModel;
  expanded: boolean;
  onToggle: () => void;
  onJump: JumpToChange;
}) {
  const segments = [...card.rows].sort((a, b) => Number(b.passed) - Number(a.passed));
  const listId = `status-${card.label.replace(/\W+/g, "-").toLowerCase()}`;
  return (
    <section
      className={styles.statusCard}
      aria-label={statusCardName(card)}
      data-failing={card.failing ? "true" : undefined}
    >
      <div className={styles.statusHead}>
        <span className={styles.statusLabel}>{card.label}</span>
        <span className={styles.statusCount}>{`${card.numerator}/${card.denominator}`}</span>
        <span className={styles.statusNote}>{card.note}</span>
        <button
          type="button"
          className={styles.toggle}
          aria-expanded={expanded}
          aria-controls={listId}
          aria-label={`${expanded ? "Collapse" : "Expand"} ${card.label}`}
          onClick={onToggle}
        >
          <Icon name={expanded ? "chevron-up" : "chevron-dn"} size="sm" color="inherit" />
        </button>
      </div>
      <div className={styles.segments} aria-hidden="true">
        {segments.map((row) => (
          <span key={row.key} className={styles.segment} data-passed={row.passed ? "true" : "false"} />
        ))}
      </div>
      {expanded ? (
        <ul id={listId} className={styles.statusRows}>
          {card.rows.map((row) => (
            <li key={row.key} className={styles.statusRow}>
              <span
                className={styles.pip}
                data-passed={row.passed ? "true" : "false"}
                aria-label={row.passed ? "pass" : "fail"}
                role="img"
              />
              <span className={styles.rowName}>{row.name}</span>
              {row.details.map((detail, index) => (
                <span key={index} className={styles.rowDetail}>
                  <TextWithReferences text={detail} onJump={onJump} />
                </span>
              ))}
            </li>
          ))}
        </ul>
      ) : null}
    </section>
  );
}

export interface ScanItem {
  key: string;
  text: string;
  badge?: { label: string; tone: "error" | "warning" | "neutral" };
  reference: FileReference | null;
}

export interface ScanCardProps {
  title: string;
  subLabel: string;
  tone: "blocking" | "neutral";
  items: readonly ScanItem[];
  /** Items shown before "+ n more"; all when absent. */
  shown?: number;
  /** "Show <n> more <one>" / "<many>". */
  moreNoun?: [string, string];
  emptyText: string;
  expanded: boolean;
  onToggle: () => void;
  onJump: JumpToChange;
}

function InlineMarkdown({ text }: { text: string }) {
  const html = useMemo(() => renderInlineMarkdown(escapeAngles(text)), [text]);
  return <span className={styles.itemText} dangerouslySetInnerHTML={{ __html: html }} />;
}

export function ScanCard({
  title,
  subLabel,
  tone,
  items,
  shown,
  moreNoun,
  emptyText,
  expanded,
  onToggle,
  onJump,
}: ScanCardProps) {
  const limit = shown ?? items.length;
  const visible = expanded ? items : items.slice(0, limit);
  const hidden = items.length - limit;
  const pillTone = items.length === 0 ? "empty" : tone;
  return (
    <section className={styles.scanCard} aria-label={title} data-tone={tone}>
      <header className={styles.scanHead}>
        <h3 className={styles.scanTitle}>{title}</h3>
        <span className={styles.scanSub}>{subLabel}</span>
        <span className={styles.pill} data-tone={pillTone}>
          {countPillText(items.length)}
        </span>
      </header>
      {items.length === 0 ? (
        <p className={styles.empty}>{emptyText}</p>
      ) : (
        <ul className={styles.scanItems}>
          {visible.map((item) => (
            <li key={item.key} className={styles.scanItem}>
              {item.badge ? (
                <span className={styles.badge} data-tone={item.badge.tone}>
                  {item.badge.label}
                </span>
              ) : null}
              <InlineMarkdown text={item.text} />
              {item.reference ? (
                <ViewChangeButton reference={item.reference} onJump={onJump}>
                  View change
                </ViewChangeButton>
              ) : null}
            </li>
          ))}
        </ul>
      )}
      {hidden > 0 && moreNoun ? (
        <button
          type="button"
          className={styles.more}
          aria-expanded={expanded}
          aria-label={
            expanded ? `Show fewer ${moreNoun[1]}` : `Show ${hidden} more ${plural(hidden, moreNoun[0], moreNoun[1])}`
          }
          onClick={onToggle}
        >
          {expanded ? "Show fewer" : `+ ${hidden} more`}
        </button>
      ) : null}
    </section>
  );
}
