// Splits agents' stage documents into sections and reads their small conventions
// (bold labels, first paragraphs, bullets). Never fails: odd input gives empty results.

export interface Section {
  heading: string;
  level: 2 | 3;
  content: string;
  subsections: Section[];
}

interface Open {
  section: Section;
  lines: string[];
}

export function parseSections(markdown: string): Section[] {
  const lines = (markdown ?? "").split(/\r?\n/);
  const flat = !lines.some((line) => line.startsWith("## "));
  const sections: Section[] = [];
  let top: Open | null = null;
  let sub: Open | null = null;
  const close = (open: Open | null) => {
    if (open) open.section.content = open.lines.join("\n").trim();
  };
  const start = (heading: string, level: 2 | 3): Open => ({
    section: { heading: heading.trim(), level, content: "", subsections: [] },
    lines: [],
  });

  for (const line of lines) {
    const topMarker = flat ? "### " : "## ";
    if (line.startsWith(topMarker)) {
      close(sub);
      close(top);
      sub = null;
      top = start(line.slice(topMarker.length), flat ? 3 : 2);
      sections.push(top.section);
    } else if (!flat && line.startsWith("### ")) {
      close(sub);
      // A subsection before any top-level heading is kept nowhere, nor is its text.
      sub = start(line.slice(4), 3);
      if (top) top.section.subsections.push(sub.section);
    } else if (line.startsWith("# ")) {
      close(sub);
      close(top);
      sub = null;
      top = null;
    } else {
      (sub ?? top)?.lines.push(line);
    }
  }
  close(sub);
  close(top);
  return sections;
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const ANY_BOLD_LABEL = /^\*\*[A-Za-z][^*]*:\*\*/;

/** The text after "**Label:**" and the lines below it up to the next bold label. */
export function boldField(text: string, label: string): string | null {
  const lines = (text ?? "").split(/\r?\n/);
  const start = new RegExp(`^\\*\\*${escapeRegExp(label)}:\\*\\*(.*)$`, "i");
  const at = lines.findIndex((line) => start.test(line));
  if (at < 0) return null;
  const collected: string[] = [];
  const rest = start.exec(lines[at])![1].trim();
  if (rest) collected.push(rest);
  for (const line of lines.slice(at + 1)) {
    if (ANY_BOLD_LABEL.test(line)) break;
    collected.push(line);
  }
  const value = collected.join("\n").trim();
  return value === "" ? null : value;
}

export function firstParagraph(text: string | null | undefined): string | null {
  const paragraph = (text ?? "")
    .trim()
    .split(/\n[ \t]*\n/)[0]
    .trim();
  return paragraph === "" ? null : paragraph;
}

export function paragraphs(text: string): string[] {
  return (text ?? "")
    .split(/\n[ \t]*\n/)
    .map((p) => p.trim())
    .filter((p) => p !== "");
}

export function bulletItems(text: string | null | undefined): string[] {
  return (text ?? "")
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => /^[-*][ \t]/.test(line))
    .map((line) => line.slice(1).trim())
    .filter((item) => item !== "");
}

/** The first top-level section naming any of the names, else the first such subsection of it. */
export function findSection(sections: readonly Section[], ...names: string[]): Section | null {
  const wanted = names.map((name) => name.toLowerCase());
  const names_ = (heading: string) => wanted.some((name) => heading.toLowerCase().includes(name));
  for (const section of sections) {
    if (names_(section.heading)) return section;
    const sub = section.subsections.find((s) => names_(s.heading));
    if (sub) return sub;
  }
  return null;
}

/** Every section and subsection, depth first. */
export function allSections(sections: readonly Section[]): Section[] {
  return sections.flatMap((section) => [section, ...allSections(section.subsections)]);
}

/** The scope's second pass has been written. */
export function hasFullScope(sections: readonly Section[]): boolean {
  return sections.some(
    (s) =>
      s.heading === "Requirements" ||
      s.heading === "Acceptance Criteria" ||
      s.heading.toLowerCase().includes("implementation phases"),
  );
}
