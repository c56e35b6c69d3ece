// The scope's counts as chips (acceptance criteria, verification checks, risk flags); one list
// opens under them at a time and Escape closes it.
import { useEffect, useState } from "react";
import { CountChip } from "../../taskPage/CountChip";
import type { Criterion, RiskFlag, VerificationCheck } from "./scopeDocument";
import styles from "./scopeCards.module.css";

type ChipName = "criteria" | "checks" | "risks";

export interface SummaryChipsProps {
  idPrefix: string;
  criteria: readonly Criterion[];
  checks: readonly VerificationCheck[];
  risks: readonly RiskFlag[];
}

export function SummaryChips({ idPrefix, criteria, checks, risks }: SummaryChipsProps) {
  const [open, setOpen] = useState<ChipName | null>(null);
  useEffect(() => {
    if (open === null) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setOpen(null);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [open]);

  const regionId = `${idPrefix}-summary-list`;
  const chip = (name: ChipName, count: number, label: string, severity: "neutral" | "warning" = "neutral") => (
    <CountChip
      count={count}
      label={label}
      severity={severity}
      expanded={open === name}
      onToggle={() => setOpen(open === name ? null : name)}
      controls={regionId}
    />
  );

  return (
    <section className={styles.block} aria-label="Scope summary stats">
      <div className={styles.chips}>
        {chip("criteria", criteria.length, "acceptance criteria")}
        {chip("checks", checks.length, "verification checks")}
        {chip("risks", risks.length, "risk flags", risks.some((flag) => flag.warning) ? "warning" : "neutral")}
      </div>
      <div id={regionId} hidden={open === null}>
        {open === "criteria" ? (
          <ul className={styles.summaryList} aria-label="Acceptance Criteria">
            {criteria.map((item, index) => (
              <li key={`${index}:${item.text}`}>
                <input type="checkbox" checked={item.checked} readOnly aria-label={item.text} /> {item.text}
              </li>
            ))}
          </ul>
        ) : null}
        {open === "checks" ? (
          <ul className={styles.summaryList} aria-label="Verification Checks">
            {checks.map((check, index) => (
              <li key={`${index}:${check.text}`}>
                <span className={styles.phaseTag}>P{check.phase}</span> {check.text}
              </li>
            ))}
          </ul>
        ) : null}
        {open === "risks" ? (
          <ul className={styles.summaryList} aria-label="Risk Flags">
            {risks.map((flag, index) => (
              <li key={`${index}:${flag.text}`} data-severity={flag.warning ? "warning" : "clear"}>
                {flag.text}
              </li>
            ))}
          </ul>
        ) : null}
      </div>
    </section>
  );
}
