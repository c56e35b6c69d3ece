// One finding as a row: badges, assertion, rationale, the recorded decision, locator, excerpt and actions.
import { useId, useState } from "react";
import { MarkdownContent } from "../markdown/MarkdownContent";
import { Button } from "../ui/Button";
import { DisclosureArrow } from "../ui/disclosure";
import { LensChip, LocatorButton, SeverityBadge } from "./findings/findingBits";
import { isSettled, linkText, rowStatePill, settlingDecision } from "./findings/findingsModel";
import { confidenceLabel, relativeTime, type Finding, type TriageAction } from "../models/reviewModel";
import styles from "./FindingRow.module.css";

export interface FindingRowProps {
  finding: Finding;
  onViewCode: (finding: Finding) => void;
  onTriage: (finding: Finding, action: TriageAction) => void;
}

const LINKED_TOOLTIP = "This finding is linked to work in progress";

function rowTone(finding: Finding): string {
  if (isSettled(finding)) return "settled";
  if (finding.status === "task_created") return "progress";
  return finding.severity;
}

function Actions({ finding, onTriage }: Pick<FindingRowProps, "finding" | "onTriage">) {
  if (finding.status === "open" || finding.status === "task_created") {
    const linked = finding.status === "task_created";
    const tooltip = linked ? LINKED_TOOLTIP : undefined;
    return (
      <div className={styles.actions}>
        <Button
          variant="ghost"
          size="sm"
          disabled={linked}
          title={tooltip}
          onClick={() => onTriage(finding, "dismiss")}
        >
          Dismiss
        </Button>
        <Button
          variant="ghost"
          size="sm"
          disabled={linked}
          title={tooltip}
          onClick={() => onTriage(finding, "wont-fix")}
        >
          Mark won't fix
        </Button>
      </div>
    );
  }
  if (isSettled(finding))
    return (
      <div className={styles.actions}>
        <Button variant="ghost" size="sm" onClick={() => onTriage(finding, "reopen")}>
          Reopen
        </Button>
      </div>
    );
  return null;
}

function Decision({ finding }: { finding: Finding }) {
  const decision = settlingDecision(finding);
  if (!decision) return null;
  const when = relativeTime(decision.at);
  const reason = decision.reason?.trim();
  return (
    <div className={styles.decision}>
      <p className={styles.decisionHead}>
        <span className={styles.decisionTitle}>
          {finding.status === "dismissed" ? "Dismissed" : "Marked won't fix"}
        </span>
        {when ? <span className={styles.muted}>· {when}</span> : null}
      </p>
      <p className={styles.decisionText}>{reason ? reason : "No reason was recorded with this decision."}</p>
    </div>
  );
}

export function FindingRow({ finding, onViewCode, onTriage }: FindingRowProps) {
  const [whyOpen, setWhyOpen] = useState(false);
  const [excerptOpen, setExcerptOpen] = useState(false);
  const whyId = useId();
  const excerptId = useId();
  const settled = isSettled(finding);
  const pill = rowStatePill(finding.status);
  const seen = relativeTime(finding.lastSeenAt);

  return (
    <div className={styles.row} data-finding={finding.id} data-tone={rowTone(finding)}>
      <div className={styles.badges}>
        <SeverityBadge severity={finding.severity} muted={settled} />
        <span className={styles.muted}>{confidenceLabel(finding.confidence)}</span>
        <LensChip lens={finding.lens} />
        {pill ? <span className={styles.pill}>{pill}</span> : null}
        {finding.status === "task_created" ? <span className={styles.pill}>{linkText(finding)}</span> : null}
        {seen ? <span className={styles.seen}>seen {seen}</span> : null}
      </div>
      <p className={styles.assertion}>{finding.assertion}</p>
      <button
        type="button"
        className={styles.toggle}
        aria-expanded={whyOpen}
        aria-controls={whyOpen ? whyId : undefined}
        data-disclosure-trigger=""
        onClick={() => setWhyOpen(!whyOpen)}
      >
        <DisclosureArrow open={whyOpen} />
        Why this matters
      </button>
      {whyOpen ? (
        <div id={whyId} className={styles.rationale}>
          <MarkdownContent source={finding.rationale} compact />
        </div>
      ) : null}
      <Decision finding={finding} />
      <div className={styles.foot}>
        <LocatorButton finding={finding} onViewCode={onViewCode} />
        <button
          type="button"
          className={styles.toggle}
          aria-expanded={excerptOpen}
          aria-controls={excerptOpen ? excerptId : undefined}
          onClick={() => setExcerptOpen(!excerptOpen)}
        >
          {excerptOpen ? "Hide excerpt" : "Show excerpt"}
        </button>
        <Actions finding={finding} onTriage={onTriage} />
      </div>
      {excerptOpen ? (
        <div id={excerptId} className={styles.excerpt}>
          <p className={styles.excerptLabel}>Recorded at review time</p>
          <pre className={styles.code} data-recording-block="">
            {finding.locator.excerpt}
          </pre>
        </div>
      ) : null}
    </div>
  );
}
