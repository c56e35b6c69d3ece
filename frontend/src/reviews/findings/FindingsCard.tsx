// Every finding by its triage bucket, worst first, each as a finding row with its actions.
import { useState, type ReactNode } from "react";
import { Icon } from "../../ui/Icon";
import { FindingRow } from "../FindingRow";
import type { Finding, TriageAction } from "../reviewModel";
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

export function FindingsCard({ findings, onViewCode, onTriage, head }: FindingsCardProps) {
  const [chosen, setChosen] = useState<BucketKey>("open");
  const bucket = BUCKETS.find((candidate) => candidate.key === chosen) ?? BUCKETS[0];
  const shown = findings.filter((finding) => inBucket(finding, bucket)).sort(bySeverityThenSeen);
  const open = findings.filter((finding) => finding.status === "open").length;

  let body: ReactNode;
  if (findings.length === 0) body = <Empty title="No open findings" hint="Issues reviews surface collect here until they are resolved." />;
  else if (shown.length === 0) body = <Empty title={bucket.emptyTitle} hint={bucket.emptyHint} />;
  else
    body = (
      <ul className={styles.list}>
        {shown.map((finding) => (
          <li key={finding.id}>
            <FindingRow finding={finding} onViewCode={onViewCode} onTriage={onTriage} />
          </li>
        ))}
      </ul>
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
              <span className={styles.bucketCount}>{findings.filter((finding) => inBucket(finding, candidate)).length}</span>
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
