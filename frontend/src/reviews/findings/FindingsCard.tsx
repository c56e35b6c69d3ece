// Every finding by its triage bucket, worst first, each as a finding row with its actions.
import { useMemo, useState, type ReactNode } from "react";
import { Icon } from "../../ui/Icon";
import { WindowedRows, type GapProps } from "../../ui/WindowedRows";
import { FindingRow } from "../FindingRow";
import type { Finding, TriageAction } from "../../models/reviewModel";
import { BUCKETS, bySeverityThenSeen, inBucket, type BucketKey } from "./findingsModel";
import styles from "./FindingsCard.module.css";

export interface FindingsCardProps {
  findings: readonly Finding[];
  onViewCode: (finding: Finding) => void;
  onTriage: (finding: Finding, action: TriageAction) => void;
  /** Stands in the card's head in place of its title. */
  head?: ReactNode;
}

function Empty({ title, hint }: { title: string; hint: string }) {
  return (
    <div className={styles.empty}>
      <p className={styles.emptyTitle}>{title}</p>
      <p className={styles.emptyHint}>{hint}</p>
    </div>
  );
}

const findingKey = (finding: Finding) => finding.id;

/** A list holds list items only: the findings left out are stood for by one empty item of their height. */
const FindingGap = (gap: GapProps) => <li {...gap} className={styles.gap} />;

export function FindingsCard({ findings, onViewCode, onTriage, head }: FindingsCardProps) {
  const [chosen, setChosen] = useState<BucketKey>("open");
  const bucket = BUCKETS.find((candidate) => candidate.key === chosen) ?? BUCKETS[0];
  const shown = useMemo(
    () => findings.filter((finding) => inBucket(finding, bucket)).sort(bySeverityThenSeen),
    [findings, bucket],
  );
  const open = findings.filter((finding) => finding.status === "open").length;

  let body: ReactNode;
  if (findings.length === 0)
    body = <Empty title="No open findings" hint="Issues reviews surface collect here until they are resolved." />;
  else if (shown.length === 0) body = <Empty title={bucket.emptyTitle} hint={bucket.emptyHint} />;
  else
    body = (
      <WindowedRows
        as="ul"
        className={styles.list}
        items={shown}
        rowKey={findingKey}
        renderGap={FindingGap}
        renderRow={(finding, index) => (
          // Only the findings near the visible part are in the page, so each states its place in the whole list.
          <li aria-setsize={shown.length} aria-posinset={index + 1}>
            <FindingRow finding={finding} onViewCode={onViewCode} onTriage={onTriage} />
          </li>
        )}
      />
    );

  return (
    <section className={styles.card} aria-label="Findings" data-testid="findings-card">
      <div className={styles.head}>
        {head ?? (
          <h2 className={styles.title}>
            <Icon name="warning" size="sm" color="warning" />
            Findings
          </h2>
        )}
        <span className={styles.openCount} role="img" aria-label={`${open} open findings`}>
          {open}
        </span>
        <div className={styles.buckets} role="group" aria-label="Finding status">
          {BUCKETS.map((candidate) => (
            <button
              key={candidate.key}
              type="button"
              className={styles.bucket}
              aria-pressed={candidate.key === chosen}
              onClick={() => setChosen(candidate.key)}
            >
              {candidate.label}
              <span className={styles.bucketCount}>
                {findings.filter((finding) => inBucket(finding, candidate)).length}
              </span>
            </button>
          ))}
        </div>
      </div>
      {body}
      <p className={styles.foot}>
        {shown.length} {bucket.label.toLowerCase()} · worst severity first, then most recently seen.
      </p>
    </section>
  );
}
