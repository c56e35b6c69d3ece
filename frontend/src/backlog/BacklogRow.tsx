// One row of the backlog table: selection box, grooming state, title with readiness and
// duplicate marks, the groomed fields, label chips and age.
import type { KeyboardEvent, MouseEvent } from "react";
import type { BacklogItem } from "../stores/backlogStore";
import { useBacklogStore } from "../stores/backlogStore";
import { useTaskStore } from "../stores/taskStore";
import { Icon } from "../ui/Icon";
import { ageText, duplicateTooltip, labelChips, readiness } from "./backlogTable";
import { openTaskTab } from "./itemActions";
import { groomingLook, itemSize, itemTitle, listField, SIZE_LABELS, textField } from "./itemFields";
import styles from "./BacklogView.module.css";

export interface BacklogRowProps {
  item: BacklogItem;
  /** The row's place in the whole table, counted from 1 with the header row, for a table only partly in the page. */
  rowIndex: number;
  current: boolean;
  checked: boolean;
  now: number;
  onToggleChecked: (id: string) => void;
  onSelect: (id: string) => void;
  onMenu: (item: BacklogItem, event: MouseEvent) => void;
}

const DASH = "—";

export function BacklogRow({
  item,
  rowIndex,
  current,
  checked,
  now,
  onToggleChecked,
  onSelect,
  onMenu,
}: BacklogRowProps) {
  const items = useBacklogStore((s) => s.items);
  const tasks = useTaskStore((s) => s.tasks);
  const look = groomingLook(item);
  const title = itemTitle(item);
  const ready = readiness(item, items, tasks);
  const duplicate = textField(item.duplicateOf);
  const size = itemSize(item);
  const chips = labelChips(listField(item.labels));

  const followDuplicate = (event: MouseEvent) => {
    event.stopPropagation();
    if (duplicate && items[duplicate]) onSelect(duplicate);
    else if (duplicate && tasks[duplicate]) openTaskTab(duplicate);
    else onSelect(item.id);
  };

  return (
    <div
      role="row"
      aria-rowindex={rowIndex}
      tabIndex={0}
      className={styles.row}
      aria-current={current ? "true" : undefined}
      data-item-id={item.id}
      onClick={() => onSelect(item.id)}
      onKeyDown={(event: KeyboardEvent) => {
        if (event.target !== event.currentTarget || (event.key !== "Enter" && event.key !== " ")) return;
        event.preventDefault();
        onSelect(item.id);
      }}
      onContextMenu={(event) => onMenu(item, event)}
    >
      <span role="cell" className={styles.checkCell}>
        <input
          type="checkbox"
          aria-label={`Select ${title}`}
          checked={checked}
          onClick={(event) => event.stopPropagation()}
          onChange={() => onToggleChecked(item.id)}
        />
      </span>
      <span role="cell" className={styles.iconCell}>
        <Icon name={look.icon} size="sm" color={look.color} label={look.label} />
      </span>
      <span role="cell" className={styles.titleCell}>
        <span className={styles.title} data-shimmer={look.shimmer ? "true" : undefined} title={title}>
          {title}
        </span>
        {ready === "none" ? null : (
          <span
            className={styles.readiness}
            data-readiness={ready}
            aria-label={ready === "ready" ? "Dependencies ready" : "Dependencies blocked"}
          >
            {ready === "ready" ? "Ready" : "Blocked"}
          </span>
        )}
        {duplicate ? (
          <button
            type="button"
            className={styles.dup}
            title={duplicateTooltip(duplicate, items, tasks)}
            onClick={followDuplicate}
          >
            Dup
          </button>
        ) : null}
      </span>
      <span role="cell" className={styles.textCell}>
        {textField(item.type) ?? DASH}
      </span>
      <span role="cell" className={styles.textCell}>
        {textField(item.epic) ?? DASH}
      </span>
      <span role="cell" className={styles.textCell}>
        {textField(item.module) ?? DASH}
      </span>
      <span role="cell" className={styles.textCell}>
        {size ? (
          <span className={styles.size} data-size={size}>
            {SIZE_LABELS[size]}
          </span>
        ) : (
          DASH
        )}
      </span>
      <span role="cell" className={styles.labelsCell}>
        {chips.shown.map((label, index) => (
          <span key={`${label}-${index}`} className={styles.labelChip} title={label}>
            {label}
          </span>
        ))}
        {chips.more ? (
          <span className={styles.labelChip} title={chips.more.tooltip}>
            {chips.more.text}
          </span>
        ) : null}
      </span>
      <span role="cell" className={styles.ageCell}>
        {ageText(item.createdAt, now)}
      </span>
    </div>
  );
}
