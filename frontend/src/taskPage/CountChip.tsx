// A small toggle that counts items of a collapsible region.
import styles from "./CountChip.module.css";

export interface CountChipProps {
  count: number;
  label: string;
  ariaLabel?: string;
  severity?: "neutral" | "warning";
  expanded: boolean;
  onToggle: () => void;
  controls: string;
}

export function CountChip({
  count,
  label,
  ariaLabel,
  severity = "neutral",
  expanded,
  onToggle,
  controls,
}: CountChipProps) {
  return (
    <button
      type="button"
      className={styles.chip}
      data-severity={severity}
      aria-label={ariaLabel ?? `${count} ${label}`}
      aria-expanded={expanded}
      aria-controls={controls}
      onClick={onToggle}
    >
      <span className={styles.count}>{count}</span> {label}
    </button>
  );
}
