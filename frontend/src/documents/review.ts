// The review view model: verdict, checks, acceptance criteria, required changes and
// findings, from the reviewer's markdown or from its structured report.
import { architectureDigest, type Decision } from "./architecture";
import {
  allSections,
  bulletItems,
  findSection,
  firstParagraph,
  paragraphs,
  parseSections,
  type Section,
} from "./sections";

export type VerdictKind = "approve" | "request_changes";
export type FindingSeverity = "critical" | "recommended" | "optional";

export interface ReviewFinding {
  severity: FindingSeverity;
  impact: string;
  sourceRef: string | null;
}

export interface ReviewCheck {
  name: string;
  status: "pass" | "fail" | "unreported";
  detail: string | null;
}

export interface AcceptanceCriteriaSummary {
  checked: number;
  total: number;
  items: { checked: boolean; text: string }[];
}

export interface RequiredChange {
  text: string;
  sourceSection: string;
}

export interface ReviewViewModel {
  verdict: string | null;
  verdictKind: VerdictKind | null;
  rationale: string | null;
  checks: ReviewCheck[];
  acceptanceCriteriaSummary: AcceptanceCriteriaSummary | null;
  requiredChanges: RequiredChange[];
  mustAddress: ReviewFinding[];
  suggestions: ReviewFinding[];
  decisions: Decision[];
  fullReport: Section[];
}

export function verdictKind(verdict: string | null | undefined): VerdictKind | null {
  if (!verdict) return null;
  const text = verdict.trim().toUpperCase();
  if (/\bAPPROVE\b/.test(text)) return "approve";
  if (/REQUEST\s*CHANGES/.test(text)) return "request_changes";
  if (text.startsWith("PASS")) return "approve";
  if (text.startsWith("FAIL")) return "request_changes";
  return null;
}

const REPORT_HEADINGS = new Set([
  "verdict",
  "summary",
  "headline findings",
  "required changes",
  "risks",
  "security",
  "security assessment",
  "performance",
  "files reviewed",
  "test coverage",
  "code quality",
  "notes",
  "recommendations",
  "overall assessment",
  "approvals",
  "review",
]);

const hasContent = (section: Section): boolean => section.content !== "" || section.subsections.some(hasContent);

export function fullReport(sections: readonly Section[]): Section[] {
  return sections.filter((s) => REPORT_HEADINGS.has(s.heading.trim().toLowerCase()) && hasContent(s));
}

const SEVERITY_WORD = "(critical|recommended|optional)";
const BOLD_SEVERITY = new RegExp(`\\*\\*${SEVERITY_WORD}\\*\\*`, "i");
const PLAIN_SEVERITY = new RegExp(`\\b${SEVERITY_WORD}\\s*[:—–-]`, "i");
const TRAILING_REFERENCE = /[\s.,;:!?)(—–-]*\bSee\s+`([^`]+)`(?:\s+for\s+[^`]*?)?\.?\s*$/i;

export function parseFinding(bullet: string): ReviewFinding {
  let severity: FindingSeverity = "recommended";
  let impact = bullet;
  const match = BOLD_SEVERITY.exec(bullet) ?? PLAIN_SEVERITY.exec(bullet);
  if (match) {
    severity = match[1].toLowerCase() as FindingSeverity;
    impact = bullet.slice(match.index + match[0].length);
  }
  impact = impact.replace(/^[\s:—–-]+/, "").replace(/^\*\*\s+/, "");
  let sourceRef: string | null = null;
  const reference = TRAILING_REFERENCE.exec(impact);
  if (reference) {
    sourceRef = reference[1];
    impact = impact.slice(0, reference.index).replace(/[\s.,;:!?—–-]+$/, "");
  }
  return { severity, impact: impact.trim(), sourceRef };
}

function findExact(sections: readonly Section[], heading: string): Section | null {
  const wanted = heading.toLowerCase();
  const top = sections.find((s) => s.heading.toLowerCase() === wanted);
  if (top) return top;
  for (const section of sections) {
    const sub = section.subsections.find((s) => s.heading.toLowerCase() === wanted);
    if (sub) return sub;
  }
  return null;
}

const BOLD_VERDICT = /^\*\*Verdict:\*\*\s*(\S.*)$/i;
const BOLD_LABEL_LINE = /^\*\*[^*]+:\*\*/;

function verdictAndRationale(sections: readonly Section[]): { verdict: string | null; rationale: string | null } {
  const section = findExact(sections, "verdict") ?? findExact(sections, "summary");
  if (!section) return { verdict: null, rationale: null };
  const labelled = section.content
    .split(/\r?\n/)
    .map((line) => BOLD_VERDICT.exec(line.trim()))
    .find((match) => match !== null);
  if (labelled) {
    const rationale =
      paragraphs(section.content).find(
        (p) => !p.startsWith("#") && !p.split(/\r?\n/).every((line) => BOLD_LABEL_LINE.test(line.trim())),
      ) ?? null;
    return { verdict: labelled[1].trim(), rationale };
  }
  const paragraph = firstParagraph(section.content);
  if (!paragraph) return { verdict: null, rationale: null };
  const sentence = /^([\s\S]*?[.!?])\s+([\s\S]+)$/.exec(paragraph);
  if (!sentence) return { verdict: paragraph, rationale: null };
  return { verdict: sentence[1].trim(), rationale: sentence[2].trim() || null };
}

function reviewSubsections(sections: readonly Section[]): Section[] {
  return sections
    .filter((s) => ["verdict", "summary", "review"].includes(s.heading.toLowerCase()))
    .flatMap((s) => s.subsections);
}

const cellsOf = (line: string): string[] => {
  const inner = line.trim().replace(/^\|/, "").replace(/\|$/, "");
  return inner.split("|").map((cell) => cell.trim());
};
const SEPARATOR_ROW = /^\|[\s|:-]*$/;

function tableChecks(content: string): ReviewCheck[] {
  const lines = content.split(/\r?\n/);
  const first = lines.findIndex((line) => line.trim().startsWith("|"));
  if (first < 0) return [];
  const checks: ReviewCheck[] = [];
  let pastSeparator = false;
  for (const line of lines.slice(first)) {
    const trimmed = line.trim();
    if (!trimmed.startsWith("|")) break;
    if (!pastSeparator) {
      pastSeparator = SEPARATOR_ROW.test(trimmed);
      continue;
    }
    const [name = "", status = "", detail = ""] = cellsOf(trimmed);
    if (name === "") continue;
    const upper = status.toUpperCase();
    checks.push({
      name,
      status: upper.startsWith("PASS") ? "pass" : upper.startsWith("FAIL") ? "fail" : "unreported",
      detail: detail === "" ? null : detail,
    });
  }
  return checks;
}

const CRITERION_ITEM = /^\s*[-*] \[([ xX])\] (.*)$/;

function acceptanceCriteria(section: Section | undefined): AcceptanceCriteriaSummary | null {
  if (!section) return null;
  const counts = /\((\d+)\s*\/\s*(\d+)\s+passed\)/i.exec(section.heading);
  const items = section.content
    .split(/\r?\n/)
    .map((line) => CRITERION_ITEM.exec(line))
    .filter((match): match is RegExpExecArray => match !== null)
    .map((match) => ({
      checked: match[1].toLowerCase() === "x",
      text: match[2]
        .replace(/^AC-\d+: /, "")
        .replace(/\s*—\s*(PASS|FAIL)[\s\S]*$/, "")
        .trim(),
    }));
  if (items.length === 0 && !counts) return null;
  return {
    checked: counts ? Number(counts[1]) : items.filter((item) => item.checked).length,
    total: counts ? Number(counts[2]) : items.length,
    items,
  };
}

function listItems(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => /^\s*(?:[-*]|\d+\.)\s+(.*)$/.exec(line)?.[1]?.trim() ?? "")
    .filter((item) => item !== "");
}

const TAGGED = /^(?:\*\*)?(CRITICAL|WARNING|INFO)(?:\*\*)?:(?:\*\*)?\s*(.*)$/;
const TAG_SEVERITY: Record<string, FindingSeverity> = {
  CRITICAL: "critical",
  WARNING: "recommended",
  INFO: "optional",
};
const FILE_POSITION = /[\w./-]+\.[A-Za-z0-9]+:\d+/g;
const MAX_FINDINGS = 5;

function collectedFindings(sections: readonly Section[], required: RequiredChange[]): ReviewFinding[] {
  const collected: ReviewFinding[] = required.map((change) => ({
    severity: "critical",
    impact: change.text,
    sourceRef: null,
  }));
  const security = findSection(sections, "security");
  if (security && security.heading.toLowerCase() !== "security assessment") {
    collected.push(
      ...bulletItems(security.content).map((impact) => ({ severity: "critical" as const, impact, sourceRef: null })),
    );
  }
  const performance = findSection(sections, "performance");
  if (performance)
    collected.push(
      ...bulletItems(performance.content).map((impact) => ({
        severity: "recommended" as const,
        impact,
        sourceRef: null,
      })),
    );

  const tagged: ReviewFinding[] = [];
  for (const section of allSections(sections)) {
    const heading = section.heading.toLowerCase();
    if (!heading.startsWith("code quality") && !heading.startsWith("security assessment")) continue;
    for (const bullet of bulletItems(section.content)) {
      const match = TAGGED.exec(bullet);
      if (match) tagged.push({ severity: TAG_SEVERITY[match[1]], impact: match[2].trim(), sourceRef: section.heading });
    }
  }
  // A tagged finding and a collected one naming the same file position are one finding.
  const taggedPositions = new Set(tagged.flatMap((finding) => finding.impact.match(FILE_POSITION) ?? []));
  const kept = collected.filter(
    (finding) => !(finding.impact.match(FILE_POSITION) ?? []).some((position) => taggedPositions.has(position)),
  );
  return [...kept, ...tagged];
}

export function reviewFromMarkdown(markdown: string): ReviewViewModel {
  const sections = parseSections(markdown);
  const { verdict, rationale } = verdictAndRationale(sections);
  const subsections = reviewSubsections(sections);
  const checksSection = subsections.find((s) => s.heading.toLowerCase().startsWith("automated checks"));
  const criteriaSection = subsections.find((s) => s.heading.toLowerCase().startsWith("acceptance criteria"));
  const requiredSection = findSection(sections, "required changes");
  const requiredChanges = requiredSection
    ? listItems(requiredSection.content).map((text) => ({ text, sourceSection: requiredSection.heading }))
    : [];

  let mustAddress: ReviewFinding[];
  let suggestions: ReviewFinding[];
  const headline = sections.find((s) => s.heading.toLowerCase() === "headline findings");
  if (headline) {
    const findings = bulletItems(headline.content)
      .map(parseFinding)
      .filter((f) => f.impact !== "")
      .slice(0, MAX_FINDINGS);
    mustAddress = findings.filter((f) => f.severity === "critical");
    suggestions = findings.filter((f) => f.severity !== "critical");
  } else {
    const findings = collectedFindings(sections, requiredChanges);
    mustAddress = findings.filter((f) => f.severity === "critical").slice(0, MAX_FINDINGS);
    suggestions = findings.filter((f) => f.severity !== "critical").slice(0, MAX_FINDINGS);
  }

  return {
    verdict,
    verdictKind: verdictKind(verdict),
    rationale,
    checks: checksSection ? tableChecks(checksSection.content) : [],
    acceptanceCriteriaSummary: acceptanceCriteria(criteriaSection),
    requiredChanges,
    mustAddress,
    suggestions,
    decisions: architectureDigest(sections).decisions,
    fullReport: fullReport(sections),
  };
}

interface ReviewPayload {
  verdict?: string;
  summary?: string | null;
  automatedChecks?: { name?: string; result?: string; detail?: string | null }[];
  acceptanceCriteria?: { text?: string; status?: string }[];
  requiredChanges?: { text?: string; severityGroup?: string | null }[];
  headlineFindings?: { severity?: string; impact?: string; sourceRef?: string | null }[];
  decisions?: (string | { text?: string })[];
}

const list = <T>(value: T[] | undefined | null): T[] => (Array.isArray(value) ? value : []);

export function reviewFromPayload(payload: ReviewPayload, markdown: string): ReviewViewModel {
  const criteria = list(payload.acceptanceCriteria);
  const findings = list(payload.headlineFindings).map((f) => ({
    severity: (f.severity === "critical" || f.severity === "optional" ? f.severity : "recommended") as FindingSeverity,
    impact: f.impact ?? "",
    sourceRef: f.sourceRef ?? null,
  }));
  const summary = (payload.summary ?? "").trim();
  const kind = payload.verdict === "approve" || payload.verdict === "request_changes" ? payload.verdict : null;
  return {
    verdict: payload.verdict === "approve" ? "APPROVE" : "REQUEST CHANGES",
    verdictKind: kind,
    rationale: summary === "" ? null : summary,
    checks: list(payload.automatedChecks).map((c) => ({
      name: c.name ?? "",
      status: c.result === "pass" || c.result === "fail" ? c.result : "unreported",
      detail: c.detail ?? null,
    })),
    acceptanceCriteriaSummary:
      criteria.length === 0
        ? null
        : {
            checked: criteria.filter((c) => c.status === "pass").length,
            total: criteria.length,
            items: criteria.map((c) => ({ text: c.text ?? "", checked: c.status === "pass" })),
          },
    requiredChanges: list(payload.requiredChanges).map((c) => ({
      text: c.text ?? "",
      sourceSection: c.severityGroup ?? "",
    })),
    mustAddress: findings.filter((f) => f.severity === "critical"),
    suggestions: findings.filter((f) => f.severity !== "critical"),
    decisions: list(payload.decisions)
      .map((d) => (typeof d === "string" ? d : (d?.text ?? "")))
      .filter((text) => text !== "")
      .map((text) => ({ text })),
    fullReport: fullReport(parseSections(markdown)),
  };
}
