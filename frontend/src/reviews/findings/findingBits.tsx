// What every finding list shares: the severity badge, the lens chip, the tone dot and
// the locator button that opens the code peek.
import type { ReactNode } from "react";
import { cx } from "../../ui/classNames";
import { Icon } from "../../ui/Icon";
import { lensIcon, lensLabel, severityLabel, severityTone, type Finding } from "../../models/reviewModel";
import styles from "./findingBits.module.css";

export function SeverityBadge({ severity, muted = false }: { severity: string; muted?: boolean }) {
  return (
    <span className={styles.severity} data-tone={muted ? "muted" : severityTone(severity)}>
      {severityLabel(severity)}
    </span>
  );
}

export function LensChip({ lens }: { lens: string }) {
  return (
    <span className={styles.lens}>
      <Icon name={lensIcon(lens)} size="sm" />
      {lensLabel(lens)}
    </span>
  );
}

/** A dot in a severity's tone, or neutral without one. */
export function ToneDot({ severity, className }: { severity: string | null; className?: string }) {
  return (
    <span
      aria-hidden="true"
      className={cx(styles.dot, className)}
      data-tone={severity === null ? "neutral" : severityTone(severity)}
    />
  );
}

/**
 * "<file>:<line>", opening the code peek. A recorded symbol follows it outside the button, so the
 * button's visible words stay within its name.
 */
export function LocatorButton({ finding, onViewCode }: { finding: Finding; onViewCode: (finding: Finding) => void }) {
  const { file, line, symbol } = finding.locator;
  return (
    <span className={styles.locatorGroup}>
      <button
        type="button"
        className={styles.locator}
        aria-label={`View code at ${file}:${line}`}
        onClick={() => onViewCode(finding)}
      >
        <Icon name="file-code" size="sm" color="inherit" />
        <span className={styles.locatorText}>
          {file}:{line}
        </span>
      </button>
      {symbol ? <span className={styles.symbol}>· {symbol}</span> : null}
    </span>
  );
}

/** A small labelled chip of the drawers' and cards' heads. */
export function Chip({ tone, children }: { tone?: "error" | "warning" | "accent"; children: ReactNode }) {
  return (
    <span className={styles.chip} data-tone={tone}>
      {children}
    </span>
  );
}
