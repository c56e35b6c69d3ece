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
  const note =
    failed > 0 ? `${failed} failing` : checks.length > 0 && passed === checks.length ? "all passed" : "reported";
  return {
    label: "Automated Checks",
    numerator: passed,
    denominator: checks.length,
    note,
    failing: failed > 0 || passed !== checks.length,
    rows: checks.map((check, index) => ({
      key: `check-${index}`,
      passed: check.status === "pass",
      name: check.name,
      details: check.detail ? [check.detail] : [],
    })),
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
      : summary.items.map((item, index) => ({
          key: `criterion-${index}`,
          passed: item.checked,
          name: item.text,
          details: [],
        }));
  return { label: "Acceptance Criteria", numerator: checked, denominator: total, note, failing: total > checked, rows };
}

export const statusCardName = (card: StatusCardModel) =>
  `${card.label} ${card.numerator} of ${card.denominator}, ${card.note}`;

export const countPillText = (count: number) => `${count} ${plural(count, "item", "items")}`;

const escapeTags = (text: string) => text.replace(/</g, "&lt;").replace(/>/g, "&gt;");

/**
 * A scan card's item text as inline markdown, with any markup the agent wrote shown as text.
 * Code spans are left as written: the markdown parser shows their content as text already,
 * and escaping it as well would show "&lt;br&gt;" for `<br>`.
 */
export function escapeAngles(text: string): string {
  let out = "";
  let plain = 0;
  let at = 0;
  while (at < text.length) {
    if (text[at] !== "`") {
      at++;
      continue;
    }
    let runEnd = at;
    while (text[runEnd] === "`") runEnd++;
    const fence = text.slice(at, runEnd);
    // A span closes on a run of exactly as many backticks.
    let close = text.indexOf(fence, runEnd);
    while (close !== -1 && (text[close - 1] === "`" || text[close + fence.length] === "`")) {
      let next = close;
      while (text[next] === "`") next++;
      close = text.indexOf(fence, next);
    }
    if (close === -1) {
      at = runEnd;
      continue;
    }
    out += escapeTags(text.slice(plain, at)) + text.slice(at, close + fence.length);
    at = plain = close + fence.length;
  }
  return out + escapeTags(text.slice(plain));
}
