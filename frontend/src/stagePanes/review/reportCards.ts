// The counts and words of the report's cards: the checks and criteria status cards and the scan cards' pills.
import type { ReviewCheck, ReviewViewModel } from "../../documents/review";
import type { ReviewSubmission } from "./reviewModel";

export interface StatusRow {
  key: string;
  passed: boolean;
  name: string;
  /** Texts that may name file places, shown after the name. */
  details: string[];
}

export interface StatusCardModel {
  label: string;
  numerator: number;
  denominator: number;
  note: string;
  failing: boolean;
  rows: StatusRow[];
}

export const plural = (count: number, one: string, many: string) => (count === 1 ? one : many);

export function checksCard(checks: readonly ReviewCheck[]): StatusCardModel {
  const passed = checks.filter((check) => check.status === "pass").length;
  const failed = checks.filter((check) => check.status === "fail").length;
  const note = failed > 0 ? `${failed} failing` : checks.length > 0 && passed === checks.length ? "all passed" : "reported";
  return {
    label: "Automated Checks",
    numerator: passed,
    denominator: checks.length,
    note,
    failing: failed > 0 || passed !== checks.length,
    rows: checks.map((check, index) => ({ key: `check-${index}`, passed: check.status === "pass", name: check.name, details: check.detail ? [check.detail] : [] })),
  };
}

export function criteriaCard(review: ReviewViewModel, submission: ReviewSubmission | null): StatusCardModel | null {
  const summary = review.acceptanceCriteriaSummary;
  if (!summary) return null;
  const { checked, total } = summary;
  const note = total > checked ? `${total - checked} unmet` : total === checked && total > 0 ? "all met" : "reported";
  const submitted = Array.isArray(submission?.acceptanceCriteria) ? submission.acceptanceCriteria : [];
  const rows: StatusRow[] =
    submitted.length > 0
      ? submitted.map((criterion, index) => {
          const passed = criterion.status === "pass";
          const evidence = (criterion.evidence ?? "").trim();
          return {
            key: `criterion-${index}`,
            passed,
            name: [criterion.acId, criterion.text].filter(Boolean).join(" "),
            details: [passed ? "met" : "unmet", ...(evidence === "" ? [] : [evidence])],
          };
        })
      : summary.items.map((item, index) => ({ key: `criterion-${index}`, passed: item.checked, name: item.text, details: [] }));
  return { label: "Acceptance Criteria", numerator: checked, denominator: total, note, failing: total > checked, rows };
}

export const statusCardName = (card: StatusCardModel) => `${card.label} ${card.numerator} of ${card.denominator}, ${card.note}`;

export const countPillText = (count: number) => `${count} ${plural(count, "item", "items")}`;

/** A scan card's item text as inline markdown, with any markup the agent wrote shown as text. */
export const escapeAngles = (text: string) => text.replace(/</g, "&lt;").replace(/>/g, "&gt;");
