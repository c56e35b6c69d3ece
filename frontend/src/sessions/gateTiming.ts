// Turns the builder's decision at a gate into a timing record, once per decision and window.
import { useAutonomyStore, type GateOutcome } from "../stores/autonomyStore";
import { isStage } from "../tasks/stages";

const MAX_DECISION_MS = 86_400_000;
const recorded = new Set<string>();

export function recordGateTiming(
  taskId: string,
  stage: string,
  needsYouSince: string | null | undefined,
  outcome: GateOutcome,
): void {
  if (!needsYouSince || !isStage(stage)) return;
  const since = Date.parse(needsYouSince);
  if (Number.isNaN(since)) return;
  const key = [taskId, stage, needsYouSince, outcome].join("\u0000");
  if (recorded.has(key)) return;
  recorded.add(key);
  const decisionMs = Math.min(MAX_DECISION_MS, Math.max(0, Date.now() - since));
  useAutonomyStore.getState().recordGateDecision({ stage, decisionMs, outcome });
}
