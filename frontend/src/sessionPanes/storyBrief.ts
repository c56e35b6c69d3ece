// What a task made from a chat starts with: its proposed title, the type its insights suggest,
// and the Story Brief that becomes its initial context.
import type { TaskType } from "../taskCreation/creationOptions";
import { groupByKind, type Insight } from "./insights";

export const FALLBACK_TASK_TITLE = "New task";

/** The chat's title without a leading "Chat:" (in any case, with the blanks after it). */
export function proposedTaskTitle(chatTitle: string): string {
  return chatTitle.replace(/^chat:\s*/i, "").trim() || FALLBACK_TASK_TITLE;
}

/** A bug among the selection makes a bug, else a proposed action an improvement, else a task. */
export function taskTypeForSelection(selected: readonly Insight[]): TaskType {
  if (selected.some((insight) => insight.kind === "bug")) return "bug";
  if (selected.some((insight) => insight.kind === "proposed_action")) return "improvement";
  return "task";
}

export interface BriefSource {
  chatId: string;
  title: string;
  createdAt: string;
}

/** The selected insights grouped by kind, each group in chat order, framed by where they came from. */
export function storyBrief(chat: BriefSource, selected: readonly Insight[]): string {
  const lines = ["## Story Brief", "", `From chat: ${chat.title} (${chat.createdAt})`, ""];
  for (const group of groupByKind(selected)) {
    lines.push(`### ${group.heading}`, "");
    for (const insight of group.insights) {
      lines.push(`- **${insight.title}** — ${insight.summary}`);
      if (insight.fileRefs.length > 0) lines.push(`  - Files: ${insight.fileRefs.join(", ")}`);
    }
    lines.push("");
  }
  lines.push(`Originating chat: ${chat.title} (${chat.chatId})`);
  return lines.join("\n");
}
