// The chat's insights as the panes show them: the four kinds in their display order, and the
// records the agent left read defensively (they arrive from the agent through the back end).
import type { ChatInsight } from "../stores/chatStore";

export type InsightKind = "finding" | "decision" | "proposed_action" | "bug";

export interface InsightKindInfo {
  kind: InsightKind;
  heading: string;
  badge: string;
}

export const INSIGHT_KINDS: readonly InsightKindInfo[] = [
  { kind: "finding", heading: "Findings", badge: "FINDING" },
  { kind: "decision", heading: "Decisions", badge: "DECISION" },
  { kind: "proposed_action", heading: "Proposed actions", badge: "PROPOSED" },
  { kind: "bug", heading: "Bugs", badge: "BUG" },
];

export interface Insight {
  id: string;
  kind: InsightKind;
  title: string;
  summary: string;
  fileRefs: string[];
}

const KIND_NAMES = new Set<string>(INSIGHT_KINDS.map((info) => info.kind));
const text = (value: unknown): string => (typeof value === "string" ? value : "");

/**
 * The insights of a known kind, in the order they were recorded. A record of any other kind has
 * no group to be shown in, nor a place in a brief, so it is left out everywhere alike.
 */
export function knownInsights(records: readonly ChatInsight[]): Insight[] {
  const insights: Insight[] = [];
  for (const record of records) {
    if (typeof record?.id !== "string" || !KIND_NAMES.has(text(record.kind))) continue;
    const fileRefs = Array.isArray(record.fileRefs)
      ? record.fileRefs.filter((ref): ref is string => typeof ref === "string" && ref.trim() !== "")
      : [];
    insights.push({
      id: record.id,
      kind: record.kind as InsightKind,
      title: text(record.title),
      summary: text(record.summary),
      fileRefs,
    });
  }
  return insights;
}

export interface InsightGroup extends InsightKindInfo {
  insights: Insight[];
}

/** One group per kind that has insights, in the kinds' display order; each keeps the order given. */
export function groupByKind(insights: readonly Insight[]): InsightGroup[] {
  return INSIGHT_KINDS.map((info) => ({
    ...info,
    insights: insights.filter((insight) => insight.kind === info.kind),
  })).filter((group) => group.insights.length > 0);
}

export const badgeOf = (kind: InsightKind): string => INSIGHT_KINDS.find((info) => info.kind === kind)?.badge ?? "";
