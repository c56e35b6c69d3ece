// The digest of an architecture or review document: summary, risk flags and decisions.
import { allSections, bulletItems, findSection, firstParagraph, type Section } from "./sections";

export interface RiskFlag {
  severity: "high" | "medium";
  description: string;
  sourceSection: string;
}

export interface Decision {
  text: string;
}

export interface ArchitectureDigest {
  summary: string | null;
  riskFlags: RiskFlag[];
  decisions: Decision[];
}

const FAIL_LINE = /^FAIL:(.*)$/i;

function failLines(section: Section): RiskFlag[] {
  return section.content
    .split(/\r?\n/)
    .map((line) => FAIL_LINE.exec(line.trim()))
    .filter((match): match is RegExpExecArray => match !== null)
    .map((match) => ({ severity: "high" as const, description: match[1].trim(), sourceSection: section.heading }));
}

const bulletFlags = (section: Section | null, severity: RiskFlag["severity"]): RiskFlag[] =>
  section
    ? bulletItems(section.content).map((description) => ({ severity, description, sourceSection: section.heading }))
    : [];

export function architectureDigest(sections: readonly Section[]): ArchitectureDigest {
  const summarySection = findSection(sections, "verdict", "summary");
  const security = findSection(sections, "security");
  const performance = findSection(sections, "performance");
  const flags = [
    ...allSections(sections).flatMap(failLines),
    ...bulletFlags(findSection(sections, "required changes"), "high"),
    ...(security ? [...failLines(security), ...bulletFlags(security, "high")] : []),
    ...(performance ? [...failLines(performance), ...bulletFlags(performance, "medium")] : []),
  ];
  // A FAIL line inside the security or performance section is reached twice; show it once.
  const seen = new Set<string>();
  const riskFlags = flags.filter((flag) => {
    const key = `${flag.severity}\u0000${flag.sourceSection}\u0000${flag.description}`;
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
  const decisionSection = findSection(sections, "decisions made during implementation", "key decisions");
  return {
    summary: summarySection ? firstParagraph(summarySection.content) : null,
    riskFlags,
    decisions: bulletItems(decisionSection?.content).map((text) => ({ text })),
  };
}
