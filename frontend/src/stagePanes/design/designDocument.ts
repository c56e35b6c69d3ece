// Reads the designer's stage document: the UX description's fields and the mockup files its
// reference table names. Never fails: a document the designer has not finished gives empty parts.
import { parseSections, type Section } from "../../documents/sections";

export interface DesignDocument {
  problem: string | null;
  experience: string | null;
  informationHierarchy: string | null;
  userFlows: string | null;
  statesAndEdgeCases: string | null;
  mockupReference: string | null;
  mockups: string[];
  pencilPngs: string[];
  hasDeeperWritten: boolean;
  /**
   * The sections this pane has no place of its own for (a design written without the template's
   * headings, or with more than they hold), each with its whole text: what the builder approves
   * must all be on show.
   */
  otherSections: { heading: string; text: string }[];
}

const KNOWN_SECTIONS = new Set(["ux description", "mockup reference", "pencil mockup reference"]);

type FieldName = "problem" | "experience" | "informationHierarchy" | "userFlows" | "statesAndEdgeCases";

const FIELD_LABELS: Record<string, FieldName> = {
  problem: "problem",
  "what the user experiences": "experience",
  "information hierarchy": "informationHierarchy",
  "user flows": "userFlows",
  "states and edge cases": "statesAndEdgeCases",
};

const FIELD_LINE = /^\*\*([^*]+):\*\*(.*)$/;
const FILE_NAME = /^[A-Za-z0-9._-]+$/;

const findSection = (sections: Section[], heading: string): Section | undefined =>
  sections.find((section) => section.heading.toLowerCase() === heading.toLowerCase());

const blankToNull = (text: string | undefined | null): string | null => {
  const trimmed = (text ?? "").trim();
  return trimmed === "" ? null : trimmed;
};

/** The five fields of the UX description; a bold line whose label is not one of them stays inside the running field. */
export function uxFields(text: string): Record<FieldName, string | null> {
  const collected: Partial<Record<FieldName, string[]>> = {};
  let running: FieldName | null = null;
  for (const line of text.split(/\r?\n/)) {
    const match = FIELD_LINE.exec(line);
    const field = match ? FIELD_LABELS[match[1].trim().toLowerCase()] : undefined;
    if (field) {
      running = field;
      collected[field] = [];
      const rest = match![2].trim();
      if (rest !== "") collected[field]!.push(rest);
      continue;
    }
    if (running) collected[running]!.push(line);
  }
  const value = (name: FieldName) => blankToNull(collected[name]?.join("\n"));
  return {
    problem: value("problem"),
    experience: value("experience"),
    informationHierarchy: value("informationHierarchy"),
    userFlows: value("userFlows"),
    statesAndEdgeCases: value("statesAndEdgeCases"),
  };
}

/** The cells of a markdown table row, or null for a line that is no row or only the separator. */
function tableCells(line: string): string[] | null {
  if (!line.includes("|")) return null;
  const first = line.indexOf("|");
  const last = line.lastIndexOf("|");
  const inner = last > first ? line.slice(first + 1, last) : line.slice(first + 1);
  const cells = inner.split("|").map((cell) => cell.trim());
  if (cells.every((cell) => /^:?-*:?$/.test(cell))) return null;
  return cells;
}

/** The HTML and PNG files a reference table names: at most one of each kind per row, the first that fits. */
export function referencedFiles(text: string): { mockups: string[]; pencilPngs: string[] } {
  const mockups: string[] = [];
  const pencilPngs: string[] = [];
  for (const line of text.split(/\r?\n/)) {
    const cells = tableCells(line);
    if (!cells || cells.length < 2) continue;
    if (cells[0].toLowerCase() === "element" || /^-+$/.test(cells[0])) continue;
    const names = cells.map((cell) => cell.replace(/`/g, "").trim()).filter((cell) => FILE_NAME.test(cell));
    const html = names.find((name) => name.toLowerCase().endsWith(".html"));
    const png = names.find((name) => name.toLowerCase().endsWith(".png"));
    if (html) mockups.push(html);
    if (png) pencilPngs.push(png);
  }
  return { mockups, pencilPngs };
}

export function parseDesignDocument(content: string): DesignDocument {
  const sections = parseSections(content ?? "");
  const ux = findSection(sections, "UX Description");
  const reference = findSection(sections, "Mockup Reference") ?? findSection(sections, "Pencil Mockup Reference");
  const fields = uxFields(ux ? sectionText(ux) : "");
  const mockupReference = blankToNull(reference ? sectionText(reference) : null);
  const files = referencedFiles(mockupReference ?? "");
  return {
    ...fields,
    mockupReference,
    ...files,
    hasDeeperWritten: [fields.informationHierarchy, fields.userFlows, fields.statesAndEdgeCases, mockupReference].some(
      (part) => part !== null,
    ),
    otherSections: [
      { heading: "", text: preamble(content ?? "") },
      ...sections
        .filter((section) => !KNOWN_SECTIONS.has(section.heading.trim().toLowerCase()))
        .map((section) => ({ heading: section.heading, text: sectionText(section) })),
    ].filter((section) => section.text !== "" || section.heading !== ""),
  };
}

// The text before the first heading, which no section holds.
function preamble(content: string): string {
  const lines = content.split(/\r?\n/);
  const first = lines.findIndex((line) => /^#{1,3} /.test(line));
  return (first < 0 ? lines : lines.slice(0, first)).join("\n").trim();
}

// A section's subsections are part of its text for a reader of the whole section.
function sectionText(section: Section): string {
  return [section.content, ...section.subsections.map((sub) => `### ${sub.heading}\n${sub.content}`)]
    .join("\n\n")
    .trim();
}
