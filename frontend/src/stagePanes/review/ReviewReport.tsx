// "Review at a glance": the verdict, the checks and criteria cards, the scan cards of changes,
// findings and decisions, and the full reviewer report behind "Dig deeper".
import { useState, type KeyboardEvent } from "react";
import type { ReviewFinding, ReviewViewModel } from "../../documents/review";
import { usePaneValue } from "../../stores/taskViewStore";
import { Icon } from "../../ui/Icon";
import { checksCard, criteriaCard, plural } from "./reportCards";
import { ScanCard, StatusCard, type JumpToChange, type ScanCardProps, type ScanItem } from "./ReportCards";
import { findingReference, firstFileReference, type ReviewSubmission } from "./reviewModel";
import { SectionCard } from "./SectionCard";
import styles from "./review.module.css";

const SCAN_SHOWN = 3;
const AWAITING = "Awaiting reviewer.";

const BADGES: Record<ReviewFinding["severity"], ScanItem["badge"]> = {
  critical: { label: "CRITICAL", tone: "error" },
  recommended: { label: "REC", tone: "warning" },
  optional: { label: "OPT", tone: "neutral" },
};

const findingItems = (
  findings: readonly ReviewFinding[],
  submission: ReviewSubmission | null,
  prefix: string,
): ScanItem[] =>
  findings.map((finding, index) => ({
    key: `${prefix}-${index}`,
    text: finding.impact,
    badge: BADGES[finding.severity],
    reference: findingReference(finding, submission),
  }));

type ScanCardSpec = Omit<ScanCardProps, "expanded" | "onToggle" | "onJump"> & { key: string };

function scanCards(review: ReviewViewModel, submission: ReviewSubmission | null): ScanCardSpec[] {
  return [
    {
      key: "required",
      title: "Required Changes",
      subLabel: "blocking",
      tone: "blocking",
      items: review.requiredChanges.map((change, index) => ({
        key: `required-${index}`,
        text: change.text,
        reference: firstFileReference(change.text),
      })),
      emptyText: "No changes required. Ready to advance.",
    },
    {
      key: "must",
      title: "Must Address",
      subLabel: "blocking",
      tone: "blocking",
      items: findingItems(review.mustAddress, submission, "must"),
      shown: SCAN_SHOWN,
      moreNoun: ["must-address item", "must-address items"],
      emptyText: "Nothing flagged.",
    },
    {
      key: "suggestions",
      title: "Suggestions",
      subLabel: "encouraged · optional",
      tone: "neutral",
      items: findingItems(review.suggestions, submission, "suggestion"),
      shown: SCAN_SHOWN,
      moreNoun: ["suggestion", "suggestions"],
      emptyText: "No suggestions.",
    },
    {
      key: "decisions",
      title: "Decisions",
      subLabel: "noteworthy",
      tone: "neutral",
      items: review.decisions.map((decision, index) => ({
        key: `decision-${index}`,
        text: decision.text,
        reference: null,
      })),
      shown: SCAN_SHOWN,
      moreNoun: ["decision", "decisions"],
      emptyText: "No noteworthy decisions logged this stage.",
    },
  ];
}

export function reportLineCount(review: ReviewViewModel): number {
  const contents = (sections: ReviewViewModel["fullReport"]): string[] =>
    sections.flatMap((s) => [s.content, ...contents(s.subsections)]).filter((c) => c !== "");
  return contents(review.fullReport).reduce((sum, content) => sum + content.split(/\r?\n/).length, 0);
}

function Glance({ review }: { review: ReviewViewModel }) {
  if (!review.verdict) return <p className={styles.noVerdict}>No verdict written yet</p>;
  const warn = review.verdictKind === "request_changes";
  return (
    <div className={styles.verdict} data-kind={review.verdictKind ?? "none"}>
      <Icon
        name={warn ? "warning" : "success"}
        color={warn ? "warning" : "success"}
        label={warn ? "warning" : "success"}
      />
      <strong className={styles.verdictWord}>{review.verdict}</strong>
      {review.rationale ? <p className={styles.rationale}>{review.rationale}</p> : null}
    </div>
  );
}

export interface ReviewReportProps {
  taskId: string;
  review: ReviewViewModel;
  submission: ReviewSubmission | null;
  onJump: JumpToChange;
}

export function ReviewReport({ taskId, review, submission, onJump }: ReviewReportProps) {
  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  const [digDeeper, setDigDeeper] = usePaneValue("digDeeperOpen", taskId, false);
  const toggle = (key: string) => setExpanded({ ...expanded, [key]: !expanded[key] });
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape" && Object.values(expanded).some(Boolean)) setExpanded({});
  };
  const reported = review.verdict !== null;
  const checks = review.checks.length > 0 ? checksCard(review.checks) : null;
  const criteria = criteriaCard(review, submission);
  const sectionCount = review.fullReport.length;

  return (
    <div className={styles.report} onKeyDown={onKeyDown} data-testid="review-report">
      <h2 className={styles.reportTitle}>Review at a glance</h2>
      <Glance review={review} />
      {checks || criteria ? (
        <div className={styles.statusCards}>
          {checks ? (
            <StatusCard card={checks} expanded={!!expanded.checks} onToggle={() => toggle("checks")} onJump={onJump} />
          ) : null}
          {criteria ? (
            <StatusCard
              card={criteria}
              expanded={!!expanded.criteria}
              onToggle={() => toggle("criteria")}
              onJump={onJump}
            />
          ) : null}
        </div>
      ) : (
        <p className={styles.empty}>
          {reported ? "Reviewer did not report checks or acceptance criteria." : "Awaiting reviewer report."}
        </p>
      )}
      <div className={styles.scanCards}>
        {scanCards(review, submission).map(({ key, emptyText, ...card }) => (
          <ScanCard
            key={key}
            {...card}
            emptyText={reported ? emptyText : AWAITING}
            expanded={!!expanded[key]}
            onToggle={() => toggle(key)}
            onJump={onJump}
          />
        ))}
      </div>
      {sectionCount > 0 ? (
        <footer className={styles.digDeeper}>
          <button
            type="button"
            className={styles.digToggle}
            aria-expanded={digDeeper}
            onClick={() => setDigDeeper(!digDeeper)}
          >
            <span aria-hidden="true">{digDeeper ? "◆" : "◇"}</span>
            <strong>Dig deeper</strong>
            <span>full reviewer report</span>
            <span
              className={styles.digCount}
            >{`${reportLineCount(review)} lines · ${sectionCount} ${plural(sectionCount, "section", "sections")}`}</span>
          </button>
          {digDeeper ? (
            <div role="region" aria-label="Full reviewer report" className={styles.fullReport}>
              {review.fullReport.map((section) => (
                <SectionCard key={section.heading} section={section} readOnly />
              ))}
            </div>
          ) : null}
        </footer>
      ) : null}
    </div>
  );
}
