// Gate policies: how a stage's stored policy reads, the presets, and the automatic gate decision.
import { PIPELINE_STAGES, type Stage } from "../tasks/stages";

export type GatePolicy = "stop" | "auto";
export type GatePolicies = Record<string, unknown> | null | undefined;

export const PRESET_NAMES = ["drive", "delegate", "autopilot"] as const;
export type PresetName = (typeof PRESET_NAMES)[number];
export type DetectedPreset = PresetName | "custom";

const row = (...policies: GatePolicy[]): Record<Stage, GatePolicy> =>
  Object.fromEntries(PIPELINE_STAGES.map((stage, i) => [stage, policies[i]])) as Record<Stage, GatePolicy>;

export const PRESETS: Record<PresetName, Record<Stage, GatePolicy>> = {
  drive: row("stop", "stop", "stop", "stop", "stop", "stop"),
  delegate: row("stop", "auto", "auto", "auto", "auto", "stop"),
  autopilot: row("auto", "auto", "auto", "auto", "auto", "auto"),
};

export const PRESET_LABELS: Record<DetectedPreset, string> = {
  drive: "Drive",
  delegate: "Delegate",
  autopilot: "Autopilot",
  custom: "Custom",
};

export const PRESET_DESCRIPTIONS: Record<PresetName, string> = {
  drive: "Every stage stops and waits for your approval before moving on.",
  delegate: "Stages advance on their own and notify you; scope and release still stop.",
  autopilot: "Every stage advances on its own, scope and release included.",
};

/** A missing policy or "stop" holds; any other stored value lets the stage go on. */
export function gatePolicyOf(policies: GatePolicies, stage: string): GatePolicy {
  const stored = policies?.[stage];
  return stored === undefined || stored === null || stored === "stop" ? "stop" : "auto";
}

export function detectPreset(policies: GatePolicies, stages: readonly Stage[]): DetectedPreset {
  for (const name of PRESET_NAMES) {
    if (stages.every((stage) => PRESETS[name][stage] === gatePolicyOf(policies, stage))) return name;
  }
  return "custom";
}

export type GateDecision = { kind: "hold" } | { kind: "approve" } | { kind: "escalate"; reason: string };

interface ReviewReport {
  verdict?: unknown;
  automatedChecks?: unknown;
  acceptanceCriteria?: unknown;
  headlineFindings?: unknown;
}

const entries = (list: unknown): Record<string, unknown>[] =>
  Array.isArray(list)
    ? list.filter((item): item is Record<string, unknown> => typeof item === "object" && item !== null)
    : [];

function reviewEscalation(payload: unknown): string | null {
  if (typeof payload !== "object" || payload === null) return "The reviewer did not submit a structured report";
  const report = payload as ReviewReport;
  if (report.verdict !== "approve") return "The reviewer requested changes";
  const check = entries(report.automatedChecks).find((c) => c.result === "fail");
  if (check) return `Automated check failed: ${String(check.name ?? "")}`;
  // Only an explicit "fail" escalates; a criterion left unreported does not.
  const criterion = entries(report.acceptanceCriteria).find((c) => c.status === "fail");
  if (criterion) return `Acceptance criterion failed: ${String(criterion.acId ?? "")}`;
  const finding = entries(report.headlineFindings).find((f) => f.severity === "critical");
  if (finding) return `Critical finding: ${String(finding.impact ?? "")}`;
  return null;
}

export function decideGate(stage: string, policy: GatePolicy, reviewPayload: unknown): GateDecision {
  if (policy === "stop") return { kind: "hold" };
  if (stage === "review") {
    const reason = reviewEscalation(reviewPayload);
    if (reason !== null) return { kind: "escalate", reason };
  }
  return { kind: "approve" };
}
