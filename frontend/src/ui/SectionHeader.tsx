// The header of a sidebar section: disclosure, label, running dot, add button and count.
import { DisclosureArrow } from "./disclosure";
import { Icon } from "./Icon";
import styles from "./SectionHeader.module.css";

export interface SectionHeaderProps {
  label: string;
  count?: number;
  open: boolean;
  onToggle: () => void;
  showPulse?: boolean;
  countAccent?: boolean;
  hideCount?: boolean;
  onLabelClick?: () => void;
  onAdd?: () => void;
  addLabel?: string;
  id?: string;
  controlsId?: string;
}

export function SectionHeader(props: SectionHeaderProps) {
  const {
    label,
    count,
    open,
    onToggle,
    showPulse,
    countAccent,
    hideCount,
    onLabelClick,
    onAdd,
    addLabel,
    id,
    controlsId,
  } = props;
  return (
    <div className={styles.header} id={id}>
      <button
        type="button"
        className={styles.disclosure}
        data-disclosure-trigger=""
        aria-expanded={open}
        aria-controls={controlsId}
        aria-label={`${open ? "Collapse" : "Expand"} ${label}`}
        onClick={onToggle}
      >
        <DisclosureArrow open={open} />
      </button>
      <button
        type="button"
        className={styles.label}
        aria-label={onLabelClick ? `Open ${label}` : `Toggle ${label}`}
        // A label that only toggles does what the arrow beside it does: one Tab stop per header.
        tabIndex={onLabelClick ? undefined : -1}
        onClick={onLabelClick ?? onToggle}
      >
        {label}
      </button>
      <span className={styles.end}>
        {showPulse ? <span className={styles.pulse} role="img" aria-label="agent running" /> : null}
        {onAdd ? (
          <button
            type="button"
            className={styles.add}
            aria-label={addLabel ?? `Add ${label.toLowerCase()}`}
            onClick={onAdd}
          >
            <Icon name="add" size="sm" color="inherit" />
          </button>
        ) : null}
        {!hideCount && count !== undefined ? (
          <span className={styles.count} data-accent={countAccent ? "true" : undefined}>
            {count}
          </span>
        ) : null}
      </span>
    </div>
  );
}
