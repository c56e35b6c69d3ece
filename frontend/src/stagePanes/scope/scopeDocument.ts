// The parts of a scope document the pane shows as more than text: outcome items the builder
// can move, acceptance criteria, verification checks, risk flags, phases and requirements.
import { plannedPhases, phaseOutcomes } from "../../documents/phasePlan";
import { boldField, bulletItems, type Section } from "../../documents/sections";
import { sectionWithSubsections } from "./scopeRules";

export interface OutcomeItem {
  /** Position and text: equal texts at different places are different items. */
  key: string;
  text: string;
}

export function outcomeItems(content: string | null | undefined): OutcomeItem[] {
  return bulletItems(content).map((item, index) => ({ key: `${index}:${item}`, text: item }));
}

export interface Criterion {
  checked: boolean;
  text: string;
}

const CRITERION = /^\s*- \[([ xX])\]\s+(.*)$/;

export function acceptanceCriteria(sections: readonly Section[]): Criterion[] {
  const section = sections.find((s) => s.heading === "Acceptance Criteria");
  if (!section) return [];
  return sectionWithSubsections(section)
    .split(/\r?\n/)
    .map((line) => CRITERION.exec(line))
    .filter((match): match is RegExpExecArray => match !== null && match[2].trim() !== "")
    .map((match) => ({ checked: match[1].toLowerCase() === "x", text: match[2].trim() }));
}

export interface RiskFlag {
  text: string;
  warning: boolean;
}

const WARNING_LABEL = /risk|warn|critical|block|missing/i;
const LABELLED = /^\*\*([^*]+?)\*\*\s*:\s*(.*)$/;

export function riskFlags(sections: readonly Section[]): RiskFlag[] {
  const section = sections.find((s) => /risk|edge case/i.test(s.heading));
  if (!section) return [];
  return bulletItems(sectionWithSubsections(section)).map((item) => {
    const labelled = LABELLED.exec(item);
    if (!labelled) return { text: item, warning: false };
    const label = labelled[1].trim();
    return { text: `${label}: ${labelled[2].trim()}`, warning: WARNING_LABEL.test(label) };
  });
}

export interface PhaseOutcome {
  number: number;
  title: string;
  description: string | null;
  files: string | null;
  verification: string[];
  effort: string | null;
}

export function phaseCards(sections: readonly Section[]): PhaseOutcome[] {
  const outcomes = phaseOutcomes(sections);
  return plannedPhases(sections).map((phase) => ({
    number: phase.number,
    title: phase.title,
    description: outcomes.get(phase.number) ?? boldField(phase.scope, "Scope"),
    files: boldField(phase.scope, "Files"),
    verification: phase.acceptanceCriteria,
    effort: boldField(phase.scope, "Estimated effort"),
  }));
}

export const hasTechnicalDetail = (phases: readonly PhaseOutcome[]): boolean =>
  phases.some((phase) => phase.files !== null || phase.verification.length > 0 || phase.effort !== null);

export interface VerificationCheck {
  phase: number;
  text: string;
}

export const verificationChecks = (phases: readonly PhaseOutcome[]): VerificationCheck[] =>
  phases.flatMap((phase) => phase.verification.map((text) => ({ phase: phase.number, text })));

export interface Requirements {
  markdown: string;
  count: number;
}

export function requirements(sections: readonly Section[]): Requirements | null {
  const section = sections.find((s) => s.heading === "Requirements");
  if (!section) return null;
  const markdown = sectionWithSubsections(section);
  return { markdown, count: bulletItems(markdown).length };
}

export const sectionContent = (sections: readonly Section[], heading: string): string | null =>
  sections.find((section) => section.heading === heading)?.content ?? null;
