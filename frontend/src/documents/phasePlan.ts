// The implementation phases planned in the task document, and the outcomes recorded for them.
import { allSections, boldField, findSection, type Section } from "./sections";

export interface PlannedPhase {
  number: number;
  title: string;
  scope: string;
  goals: string | null;
  acceptanceCriteria: string[];
}

const PHASE_HEADING = /^Phase\s+(\d+):\s*(.*)$/i;
const CRITERION = /^[-*]\s+(?:\[[ xX]\]\s+)?(.*)$/;

function criteria(content: string): string[] {
  const field = boldField(content, "Verification");
  if (!field) return [];
  return field
    .split(/\r?\n/)
    .map((line) => CRITERION.exec(line.trim())?.[1]?.trim() ?? "")
    .filter((item) => item !== "");
}

function phaseOf(section: Section): PlannedPhase | null {
  const heading = PHASE_HEADING.exec(section.heading);
  if (!heading) return null;
  const content = section.content.trim();
  return {
    number: Number(heading[1]),
    title: heading[2].trim(),
    scope: section.content,
    goals: boldField(content, "Scope") ?? (content === "" ? null : content),
    acceptanceCriteria: criteria(content),
  };
}

export function plannedPhases(sections: readonly Section[]): PlannedPhase[] {
  const plan = findSection(sections, "implementation phases");
  if (!plan) return [];
  const phases = plan.subsections.map(phaseOf).filter((p): p is PlannedPhase => p !== null);
  // Phase sections written elsewhere fill in what the plan's own phase lacks.
  const elsewhere = new Map<number, PlannedPhase>();
  for (const section of allSections(sections)) {
    if (section === plan || plan.subsections.includes(section)) continue;
    const phase = phaseOf(section);
    if (phase && !elsewhere.has(phase.number)) elsewhere.set(phase.number, phase);
  }
  return phases.map((phase) => {
    const extra = elsewhere.get(phase.number);
    if (!extra) return phase;
    return {
      ...phase,
      goals: phase.goals ?? extra.goals,
      acceptanceCriteria: phase.acceptanceCriteria.length > 0 ? phase.acceptanceCriteria : extra.acceptanceCriteria,
    };
  });
}

const BOLD_OUTCOME = /^\*\*Phase\s+(\d+)(?::[^*]*)?\*\*\s*[:\-—–]\s*(.*)$/i;
const PLAIN_OUTCOME = /^Phase\s+(\d+)\s*[:\-—–]\s*(.*)$/i;

export function phaseOutcomes(sections: readonly Section[]): Map<number, string> {
  const outcomes = new Map<number, string>();
  const section = findSection(sections, "phase outcomes");
  if (!section) return outcomes;
  for (const line of section.content.split(/\r?\n/)) {
    const item = /^\s*[-*] (.*)$/.exec(line)?.[1]?.trim();
    if (!item) continue;
    const match = BOLD_OUTCOME.exec(item) ?? PLAIN_OUTCOME.exec(item);
    const outcome = match?.[2]?.trim();
    if (match && outcome) outcomes.set(Number(match[1]), outcome);
  }
  return outcomes;
}
