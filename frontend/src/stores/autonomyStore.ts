// How fast the builder decides at each gate, and which quick-approval suggestions were turned down;
// kept in local storage across runs and projects.
import { create } from "zustand";
import { readSetting, writeSetting } from "../storage/localSettings";
import { isStage, type Stage } from "../tasks/stages";

export const AUTONOMY_STORAGE_KEY = "korvane:autonomy";
export const MAX_GATE_RECORDS = 200;
export const QUICK_APPROVAL_MS = 12_000;

export type GateOutcome = "approved" | "changes_requested";

export interface GateDecisionRecord {
  stage: Stage;
  decisionMs: number;
  outcome: GateOutcome;
}

export interface AutonomyData {
  gateRecords: GateDecisionRecord[];
  dismissedSuggestions: string[];
}

interface AutonomyState extends AutonomyData {
  recordGateDecision: (record: GateDecisionRecord) => void;
  dismissSuggestion: (stage: string) => void;
  suggestionFor: (stage: string) => boolean;
  reset: () => void;
}

const isRecord = (value: unknown): value is GateDecisionRecord => {
  if (typeof value !== "object" || value === null) return false;
  const { stage, decisionMs, outcome } = value as Record<string, unknown>;
  return (
    isStage(stage) &&
    typeof decisionMs === "number" &&
    Number.isFinite(decisionMs) &&
    decisionMs >= 0 &&
    (outcome === "approved" || outcome === "changes_requested")
  );
};

/** The stored lists; anything that is not valid JSON of the right shape reads as empty. */
export function parseAutonomyData(stored: string | null): AutonomyData {
  const empty: AutonomyData = { gateRecords: [], dismissedSuggestions: [] };
  if (stored === null) return empty;
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return empty;
  }
  if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return empty;
  const { gateRecords, dismissedSuggestions } = parsed as Record<string, unknown>;
  return {
    gateRecords: (Array.isArray(gateRecords) ? gateRecords.filter(isRecord) : []).slice(-MAX_GATE_RECORDS),
    dismissedSuggestions: Array.isArray(dismissedSuggestions)
      ? dismissedSuggestions.filter((s): s is string => typeof s === "string")
      : [],
  };
}

/** Three fast approvals in a row, and no change request among the last five. */
export function quickApprovalHolds(data: AutonomyData, stage: string): boolean {
  if (stage === "release" || data.dismissedSuggestions.includes(stage)) return false;
  const records = data.gateRecords.filter((record) => record.stage === stage);
  if (records.length < 3) return false;
  if (records.slice(-5).some((record) => record.outcome === "changes_requested")) return false;
  return records.slice(-3).every((record) => record.outcome === "approved" && record.decisionMs <= QUICK_APPROVAL_MS);
}

const persist = ({ gateRecords, dismissedSuggestions }: AutonomyData) =>
  writeSetting(AUTONOMY_STORAGE_KEY, JSON.stringify({ gateRecords, dismissedSuggestions }));

export const useAutonomyStore = create<AutonomyState>()((set, get) => {
  const update = (data: AutonomyData) => {
    set(data);
    persist(data);
  };
  return {
    ...parseAutonomyData(readSetting(AUTONOMY_STORAGE_KEY)),
    recordGateDecision: (record) =>
      update({
        gateRecords: [...get().gateRecords, record].slice(-MAX_GATE_RECORDS),
        dismissedSuggestions: get().dismissedSuggestions,
      }),
    dismissSuggestion: (stage) => {
      if (get().dismissedSuggestions.includes(stage)) return;
      update({ gateRecords: get().gateRecords, dismissedSuggestions: [...get().dismissedSuggestions, stage] });
    },
    suggestionFor: (stage) => quickApprovalHolds(get(), stage),
    reset: () => update({ gateRecords: [], dismissedSuggestions: [] }),
  };
});
