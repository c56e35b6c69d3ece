// Who proposed the work, where, and why, above the proposed items.
import { Icon } from "../ui/Icon";
import styles from "./ProposedWorkDialog.module.css";

export function ProvenanceBanner({ lines, reason }: { lines: string[]; reason: string }) {
  return (
    <aside className={styles.banner} role="note" aria-label="Proposal provenance">
      <Icon name="brain" size="md" color="active" />
      <div className={styles.bannerText}>
        {lines.map((line) => (
          <p key={line} className={styles.bannerLine}>
            {line}
          </p>
        ))}
        {reason ? <p className={styles.bannerReason}>“{reason}”</p> : null}
      </div>
    </aside>
  );
}
