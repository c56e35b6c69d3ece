// The mid-flight scope amendments recorded in a task's event log.
import type { TaskEvent } from "../tasks/types";

export interface Amendment {
  timestamp: string;
  revision: number;
  actor: string;
  summary: string;
  during: string | null;
}

function actorText(actor: unknown): string {
  if (!actor || typeof actor !== "object" || (actor as { kind?: unknown }).kind !== "agent") return "you";
  const type = (actor as { agentType?: unknown }).agentType;
  return typeof type === "string" && type.trim() !== "" ? `the ${type} agent` : "an agent";
}

export function amendments(events: readonly TaskEvent[] | null | undefined): Amendment[] {
  const list: Amendment[] = [];
  for (const event of events ?? []) {
    if (event.type !== "scope_amended_mid_stage" || typeof event.timestamp !== "string") continue;
    const summary = typeof event.change_summary === "string" ? event.change_summary : "";
    const stage = typeof event.stage_at_amendment === "string" ? event.stage_at_amendment : "";
    list.push({
      timestamp: event.timestamp,
      revision: typeof event.revision === "number" ? event.revision : 0,
      actor: actorText(event.actor),
      summary: summary.trim() === "" ? "(no change summary)" : summary,
      during: stage === "" ? null : stage,
    });
  }
  return list;
}

export const amendmentsTitle = (count: number): string =>
  count === 1 ? "1 mid-flight scope amendment" : `${count} mid-flight scope amendments`;
