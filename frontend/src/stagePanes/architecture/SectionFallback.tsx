// The architecture document read by its sections, for an architect that wrote no structured intel:
// summary, risk flags and decisions at the top, then each section to approve or send back.
import { useMemo, useState } from "react";
import { architectureDigest, type RiskFlag } from "../../documents/architecture";
import type { Section } from "../../documents/sections";
import { MarkdownContent } from "../../markdown/MarkdownContent";
import { useStageRunStore } from "../../stores/stageRunStore";
import { StaleBadge } from "../../taskPage/StaleBadge";
import { Icon } from "../../ui/Icon";
import styles from "./SectionFallback.module.css";

const SEVERITY_LABELS: Record<string, string> = { high: "High", medium: "Medium", low: "Low" };
const APPROVAL_LABELS: Record<string, string> = {
  pending: "Pending",
  approved: "Approved",
  commented: "Commented",
  "changes-requested": "Changes requested",
};

/**
 * Whether the document's summary is one of its own sections, which the list below shows with its
 * heading, its line and its review: a card above it would say the same a second time.
 */
export function summaryIsListed(sections: readonly Section[]): boolean {
  return sections.some((section) => /verdict|summary/i.test(section.heading));
}

export function SummaryCard({ summary }: { summary: string | null }) {
  if (!summary) return null;
  return (
    <section className={styles.card} aria-label="Summary">
      <h3 className={styles.cardHeading}>Summary</h3>
      <MarkdownContent source={summary} compact />
    </section>
  );
}

function scrollToSection(heading: string) {
  const target = Array.from(document.querySelectorAll<HTMLElement>("[data-section-heading]")).find(
    (element) => element.dataset.sectionHeading === heading,
  );
  target?.scrollIntoView({ behavior: "smooth", block: "start" });
}

export function RiskFlagsCard({ flags }: { flags: readonly RiskFlag[] }) {
  if (flags.length === 0) return null;
  return (
    <section className={styles.card} aria-label="Risk Flags">
      <h3 className={styles.cardHeading}>Risk Flags</h3>
      <ul className={styles.flags}>
        {flags.map((flag, index) => (
          <li key={index}>
            <div
              role="button"
              tabIndex={0}
              className={styles.flag}
              onClick={() => scrollToSection(flag.sourceSection)}
              onKeyDown={(event) => {
                if (event.key !== "Enter" && event.key !== " ") return;
                event.preventDefault();
                scrollToSection(flag.sourceSection);
              }}
            >
              <span className={styles.severity} data-severity={flag.severity}>
                {SEVERITY_LABELS[flag.severity] ?? flag.severity}
              </span>
              <span>{flag.description}</span>
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}

export function DecisionsCard({ decisions }: { decisions: readonly { text: string }[] }) {
  if (decisions.length === 0) return null;
  return (
    <section className={styles.card} aria-label="Decisions">
      <h3 className={styles.cardHeading}>Decisions</h3>
      <ul className={styles.decisions}>
        {decisions.map((decision, index) => (
          <li key={index}>{decision.text}</li>
        ))}
      </ul>
    </section>
  );
}

/** The first paragraph of a section as one line, for a folded card. */
function summaryLine(content: string): string {
  const lines = content.split(/\r?\n/);
  let at = 0;
  while (at < lines.length && (lines[at].trim() === "" || lines[at].startsWith("#"))) at += 1;
  const taken: string[] = [];
  for (; at < lines.length && lines[at].trim() !== "" && !lines[at].startsWith("#"); at += 1)
    taken.push(lines[at].trim());
  return taken.join(" ");
}

interface SectionCardProps {
  section: Section;
  approval: string;
  readOnly: boolean;
  onApprove: () => void;
  onRequestChanges: () => void;
}

function SectionCard({ section, approval, readOnly, onApprove, onRequestChanges }: SectionCardProps) {
  const [open, setOpen] = useState(true);
  const toggle = () => setOpen(!open);
  return (
    <article
      className={styles.section}
      data-section-heading={section.heading}
      data-approval={approval}
      data-expanded={open ? "true" : undefined}
    >
      <div
        role="button"
        tabIndex={0}
        aria-expanded={open}
        className={styles.sectionHeader}
        onClick={toggle}
        onKeyDown={(event) => {
          if (event.key !== "Enter" && event.key !== " ") return;
          event.preventDefault();
          toggle();
        }}
      >
        <Icon name={open ? "chevron-dn" : "chevron-r"} size="sm" />
        <h3 className={styles.sectionHeading}>{section.heading}</h3>
        {readOnly ? null : (
          <span className={styles.approval} data-approval={approval}>
            {APPROVAL_LABELS[approval] ?? APPROVAL_LABELS.pending}
          </span>
        )}
      </div>
      {open ? (
        <div className={styles.sectionBody}>
          <MarkdownContent source={section.content} compact />
          {section.subsections.map((sub) => (
            <div key={sub.heading}>
              <h4 className={styles.subHeading}>{sub.heading}</h4>
              <MarkdownContent source={sub.content} compact />
            </div>
          ))}
          {readOnly ? null : (
            <div className={styles.sectionActions}>
              {approval === "approved" ? (
                <span className={styles.approval} data-approval="approved">
                  Approved
                </span>
              ) : (
                <button type="button" className={styles.action} onClick={onApprove}>
                  Approve
                </button>
              )}
              <button type="button" className={styles.action} onClick={onRequestChanges}>
                Request changes
              </button>
            </div>
          )}
        </div>
      ) : (
        <p className={styles.summaryLine}>{summaryLine(section.content)}</p>
      )}
    </article>
  );
}

export interface SectionFallbackProps {
  taskId: string;
  sections: readonly Section[];
  stale: boolean;
  readOnly: boolean;
}

export function SectionFallback({ taskId, sections, stale, readOnly }: SectionFallbackProps) {
  const digest = useMemo(() => architectureDigest(sections), [sections]);
  const states = useStageRunStore((state) => state.sectionStates[taskId]);
  const setApproval = useStageRunStore((state) => state.setSectionApproval);
  const approvalOf = (heading: string) => (readOnly ? "approved" : (states?.[heading]?.approval ?? "pending"));
  const reviewed = sections.filter((section) => approvalOf(section.heading) === "approved").length;
  return (
    <div className={styles.fallback} data-testid="architecture-sections">
      <StaleBadge visible={stale} />
      {summaryIsListed(sections) ? null : <SummaryCard summary={digest.summary} />}
      <RiskFlagsCard flags={digest.riskFlags} />
      <DecisionsCard decisions={digest.decisions} />
      {sections.length > 0 ? (
        <>
          <p className={styles.progress}>{`${reviewed} of ${sections.length} sections reviewed`}</p>
          {sections.map((section) => (
            <SectionCard
              key={section.heading}
              section={section}
              approval={approvalOf(section.heading)}
              readOnly={readOnly}
              onApprove={() => setApproval(taskId, section.heading, "approved")}
              onRequestChanges={() => setApproval(taskId, section.heading, "changes-requested")}
            />
          ))}
        </>
      ) : (
        <p className={styles.empty}>{readOnly ? "No architecture output available" : "No architecture output yet"}</p>
      )}
    </div>
  );
}
