// One section of a stage document as a card: heading, approval state, a one-line summary while
// folded, and unfolded its rendered markdown with the builder's approve and request-changes controls.
import { useId, useState, type KeyboardEvent } from "react";
import type { Section } from "../../documents/sections";
import { MarkdownContent } from "../../markdown/MarkdownContent";
import { Button } from "../../ui/Button";
import { DisclosureArrow } from "../../ui/disclosure";
import styles from "./review.module.css";

export type SectionApproval = "pending" | "approved" | "commented" | "changes_requested";

const APPROVAL_LABEL: Record<SectionApproval, string> = {
  pending: "Pending",
  approved: "Approved",
  commented: "Commented",
  changes_requested: "Changes requested",
};

export const approvalOf = (value: string | null | undefined): SectionApproval =>
  value && value in APPROVAL_LABEL ? (value as SectionApproval) : "pending";

/** The first paragraph's lines joined, skipping headings before it and stopping at a heading after it. */
export function sectionSummaryLine(content: string): string {
  const lines = content.split(/\r?\n/).map((line) => line.trim());
  const collected: string[] = [];
  for (const line of lines) {
    const heading = line.startsWith("#");
    if (collected.length === 0) {
      if (heading || line === "") continue;
    } else if (heading || line === "") break;
    collected.push(line);
  }
  return collected.join(" ");
}

export interface SectionCardProps {
  section: Section;
  readOnly?: boolean;
  startsCollapsed?: boolean;
  approval?: string | null;
  onApprove?: () => void;
  onRequestChanges?: () => void;
}

export function SectionCard({
  section,
  readOnly = false,
  startsCollapsed = false,
  approval,
  onApprove,
  onRequestChanges,
}: SectionCardProps) {
  const [open, setOpen] = useState(!startsCollapsed);
  const bodyId = useId();
  const state = approvalOf(approval);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    setOpen(!open);
  };
  return (
    <article className={styles.sectionCard} aria-label={section.heading} data-approval={readOnly ? undefined : state}>
      <div
        role="button"
        tabIndex={0}
        className={styles.sectionHead}
        aria-expanded={open}
        aria-controls={bodyId}
        onClick={() => setOpen(!open)}
        onKeyDown={onKeyDown}
      >
        <DisclosureArrow open={open} />
        <h4 className={styles.sectionHeading}>{section.heading}</h4>
        {readOnly ? null : (
          <span className={styles.approvalBadge} data-approval={state}>
            {APPROVAL_LABEL[state]}
          </span>
        )}
      </div>
      {open ? (
        <div id={bodyId} className={styles.sectionBody}>
          {section.content ? <MarkdownContent source={section.content} compact /> : null}
          {section.subsections.map((sub) => (
            <div key={sub.heading} className={styles.subsection}>
              <h5 className={styles.subheading}>{sub.heading}</h5>
              {sub.content ? <MarkdownContent source={sub.content} compact /> : null}
            </div>
          ))}
          {readOnly ? null : (
            <div className={styles.sectionActions}>
              {state === "approved" ? (
                <span className={styles.approvalBadge} data-approval="approved">
                  Approved
                </span>
              ) : (
                <Button size="sm" variant="secondary" onClick={onApprove}>
                  Approve
                </Button>
              )}
              <Button size="sm" variant="ghost" onClick={onRequestChanges}>
                Request changes
              </Button>
            </div>
          )}
        </div>
      ) : (
        <p className={styles.sectionSummary}>{sectionSummaryLine(section.content)}</p>
      )}
    </article>
  );
}
