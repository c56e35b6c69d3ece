// What the review pane reads from a task: the report, the file places its texts name,
// whether approving needs the builder's confirmation and the claims to confirm.
import { architectureDigest } from "../../documents/architecture";
import {
  reviewFromMarkdown,
  reviewFromPayload,
  type ReviewFinding,
  type ReviewViewModel,
} from "../../documents/review";
import { parseSections } from "../../documents/sections";

/** The reviewer's structured submission as the task record carries it. */
export interface ReviewSubmission {
  verdict?: string;
  summary?: string | null;
  revision?: number | string | null;
  automatedChecks?: { name?: string; result?: string; detail?: string | null }[];
  acceptanceCriteria?: { acId?: string; text?: string; status?: string; evidence?: string | null }[];
  requiredChanges?: { text?: string; severityGroup?: string | null }[];
  headlineFindings?: { severity?: string; impact?: string; sourceRef?: string | null }[];
  decisions?: (string | { text?: string })[];
  securityFindings?: LongFormFinding[];
  codeQualityFindings?: LongFormFinding[];
  changeAnnotations?: { file?: string | null; note?: string | null }[];
}

export interface LongFormFinding {
  file?: string | null;
  line?: number | null;
  severity?: string | null;
  description?: string | null;
}

export interface FileReference {
  file: string;
  line: number | null;
}

const list = <T>(value: T[] | undefined | null): T[] => (Array.isArray(value) ? value : []);

export function submissionOf(payload: unknown): ReviewSubmission | null {
  return payload !== null && typeof payload === "object" && !Array.isArray(payload)
    ? (payload as ReviewSubmission)
    : null;
}

export function reviewModel(submission: ReviewSubmission | null, markdown: string): ReviewViewModel {
  return submission ? reviewFromPayload(submission, markdown) : reviewFromMarkdown(markdown);
}

// A path with a folder and any short extension, or a bare file name of a well-known kind; then ":line".
const FILE_REFERENCE =
  /(?<![\w./-])((?:[\w.-]*\/)+[\w-][\w.-]*\.[A-Za-z0-9]{1,8}|[\w-][\w.-]*\.(?:tsx|ts|jsx|js|rs|css|json|toml|md|sql|sh))(?![A-Za-z0-9])(?::(\d{1,6})(?!\d))?/g;

export function fileReferences(text: string | null | undefined): FileReference[] {
  const seen = new Set<string>();
  const found: FileReference[] = [];
  for (const match of (text ?? "").matchAll(FILE_REFERENCE)) {
    const reference = { file: match[1], line: match[2] === undefined ? null : Number(match[2]) };
    const key = `${reference.file}\u0000${reference.line ?? ""}`;
    if (seen.has(key)) continue;
    seen.add(key);
    found.push(reference);
  }
  return found;
}

/** A text cut into plain runs and the file places it names, in order, so the places can be shown as links. */
export function splitByReferences(text: string): (string | FileReference)[] {
  const parts: (string | FileReference)[] = [];
  let at = 0;
  for (const match of text.matchAll(FILE_REFERENCE)) {
    const start = match.index ?? 0;
    if (start > at) parts.push(text.slice(at, start));
    parts.push({ file: match[1], line: match[2] === undefined ? null : Number(match[2]) });
    at = start + match[0].length;
  }
  if (at < text.length) parts.push(text.slice(at));
  return parts;
}

export const firstFileReference = (text: string | null | undefined): FileReference | null =>
  fileReferences(text)[0] ?? null;

export const referenceText = (reference: FileReference): string =>
  reference.line === null ? reference.file : `${reference.file}:${reference.line}`;

const fileNameOf = (path: string) => path.split("/").pop() ?? path;

/** Where a headline finding points: a place its texts name, else a long-form finding its impact speaks of. */
export function findingReference(finding: ReviewFinding, submission: ReviewSubmission | null): FileReference | null {
  const named = firstFileReference([finding.sourceRef ?? "", finding.impact].join(" "));
  if (named || !submission) return named;
  const impact = finding.impact.toLowerCase();
  const longForm = [...list(submission.securityFindings), ...list(submission.codeQualityFindings)].find((entry) => {
    if (!entry.file) return false;
    const description = (entry.description ?? "").slice(0, 40).toLowerCase();
    return (
      impact.includes(fileNameOf(entry.file).toLowerCase()) || (description !== "" && impact.includes(description))
    );
  });
  if (!longForm?.file) return null;
  return { file: longForm.file, line: typeof longForm.line === "number" && longForm.line > 0 ? longForm.line : null };
}

/** A report that is not clean asks the builder to confirm the reviewer's claims before approving. */
export function needsConfirmation(submission: ReviewSubmission | null): boolean {
  if (!submission) return false;
  return (
    submission.verdict !== "approve" ||
    list(submission.automatedChecks).some((check) => check.result === "fail") ||
    list(submission.acceptanceCriteria).some((criterion) => criterion.status !== "pass") ||
    list(submission.headlineFindings).some((finding) => finding.severity === "critical") ||
    list(submission.requiredChanges).length > 0
  );
}

export interface ReviewClaim {
  id: string;
  text: string;
  evidence: FileReference | null;
}

const MAX_CLAIMS = 6;
const SPOT_CHECKS_UNTIL = 3;
const blank = (text: string | null | undefined) => (text ?? "").trim() === "";

export function reviewClaims(submission: ReviewSubmission | null): ReviewClaim[] {
  if (!submission) return [];
  const claims: Omit<ReviewClaim, "id">[] = [];
  for (const check of list(submission.automatedChecks)) {
    if (check.result !== "fail") continue;
    const text = blank(check.detail)
      ? `Failed check ${check.name ?? ""}`
      : `Failed check ${check.name ?? ""} — ${check.detail}`;
    claims.push({ text, evidence: firstFileReference(check.detail) });
  }
  const criteria = list(submission.acceptanceCriteria);
  for (const criterion of criteria) {
    if (criterion.status === "pass") continue;
    claims.push({
      text: `Unmet criterion ${criterion.acId ?? ""} — ${criterion.text ?? ""}`,
      evidence: firstFileReference(criterion.evidence),
    });
  }
  for (const finding of list(submission.headlineFindings)) {
    if (finding.severity !== "critical") continue;
    claims.push({
      text: `Critical finding — ${finding.impact ?? ""}`,
      evidence: firstFileReference([finding.sourceRef ?? "", finding.impact ?? ""].join(" ")),
    });
  }
  for (const change of list(submission.requiredChanges)) {
    claims.push({ text: `Required change — ${change.text ?? ""}`, evidence: firstFileReference(change.text) });
  }
  if (claims.length < SPOT_CHECKS_UNTIL) {
    const passed = criteria.filter((criterion) => criterion.status === "pass");
    const byEvidence = [...passed.filter((c) => !blank(c.evidence)), ...passed.filter((c) => blank(c.evidence))];
    for (const criterion of byEvidence) {
      if (claims.length >= SPOT_CHECKS_UNTIL) break;
      const head = `Criterion ${criterion.acId ?? ""} passed — ${criterion.text ?? ""}`;
      claims.push({
        text: blank(criterion.evidence) ? head : `${head} (evidence: ${criterion.evidence})`,
        evidence: firstFileReference(criterion.evidence),
      });
    }
  }
  return claims.slice(0, MAX_CLAIMS).map((claim, index) => ({ id: `claim-${index}`, ...claim }));
}

const REQUEST_CHANGES_PREFIX = /^request\s*changes\s*[:\-—]?\s*/i;

/** The feedback the request-changes dialog starts with: the reviewer's summary without its verdict words. */
export function initialFeedback(markdown: string, stageIsReview: boolean): string {
  if (!stageIsReview) return "";
  const summary = architectureDigest(parseSections(markdown)).summary?.trim() ?? "";
  const prefix = REQUEST_CHANGES_PREFIX.exec(summary);
  if (!prefix) return "";
  const rest = summary.slice(prefix[0].length).trim();
  return rest === "" ? summary : rest;
}
