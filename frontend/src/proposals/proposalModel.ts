// What the proposed-work dialog works from: the agent's request read from its event, one
// editable draft per proposed item, and the answer built back from the drafts.
import type { Proposal } from "../stores/proposalQueueStore";

export const ITEM_TYPES = [
  { value: "task", label: "Task" },
  { value: "bug", label: "Bug" },
  { value: "improvement", label: "Improvement" },
] as const;

export const ITEM_SIZES = [
  { value: "", label: "—" },
  { value: "xs", label: "XS" },
  { value: "s", label: "S" },
  { value: "m", label: "M" },
  { value: "l", label: "L" },
  { value: "xl", label: "XL" },
] as const;

export const FIELD_LIMIT = 40;
export const LABEL_LIMIT = 32;
export const UNASSIGNED_EPIC = "Unassigned";

export interface ProposalRequest {
  requestId: string;
  origin: "task" | "chat";
  taskId: string;
  agent: string;
  stage: string;
  reason: string;
  items: Record<string, unknown>[];
}

export interface ProposalDraft {
  localId: string;
  keep: boolean;
  expanded: boolean;
  title: string;
  description: string;
  type: string;
  epic: string;
  module: string;
  size: string;
  labels: string[];
  reason: string;
  key: string;
  dependsOn: string[];
}

export type ProposalResolution =
  | { keep: false }
  | {
      keep: true;
      title: string;
      description: string;
      type: string;
      epic?: string;
      module?: string;
      size?: string;
      labels: string[];
      reason?: string;
      key: string;
      dependsOn: string[];
    };

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : [];
const record = (value: unknown): Record<string, unknown> =>
  value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

export function readRequest(proposal: Proposal): ProposalRequest {
  const fields = record(proposal.provenance);
  return {
    requestId: proposal.requestId,
    origin: fields.origin === "chat" ? "chat" : "task",
    taskId: text(fields.taskId),
    agent: text(fields.agent).trim(),
    stage: text(fields.stage).trim(),
    reason: text(fields.reason).trim(),
    items: proposal.items.map(record),
  };
}

function choice(value: unknown, choices: readonly { value: string }[], fallback: string): string {
  const wanted = text(value).trim().toLowerCase();
  return choices.some((entry) => entry.value === wanted) ? wanted : fallback;
}

export function draftsFrom(items: Record<string, unknown>[]): ProposalDraft[] {
  return items.map((item, index) => {
    const title = text(item.title);
    return {
      localId: String(index),
      keep: true,
      // A nameless item cannot be kept as it is; its title field is shown at once.
      expanded: title.trim() === "",
      title,
      description: text(item.description),
      type: choice(item.type, ITEM_TYPES, "task"),
      epic: text(item.epic),
      module: text(item.module),
      size: choice(item.size, ITEM_SIZES, ""),
      labels: texts(item.labels),
      reason: text(item.reason),
      key: text(item.key),
      dependsOn: texts(item.depends_on),
    };
  });
}

export function resolutionOf(draft: ProposalDraft): ProposalResolution {
  if (!draft.keep) return { keep: false };
  const epic = draft.epic.trim();
  const module = draft.module.trim();
  const reason = draft.reason.trim();
  return {
    keep: true,
    title: draft.title.trim(),
    description: draft.description,
    type: draft.type,
    ...(epic ? { epic } : {}),
    ...(module ? { module } : {}),
    ...(draft.size ? { size: draft.size } : {}),
    labels: draft.labels,
    ...(reason ? { reason } : {}),
    key: draft.key,
    dependsOn: draft.dependsOn,
  };
}

/** "during task “<title>” (<stage>)" and its relatives; the banner uses curly quotes, the answer straight ones. */
function taskPlace(request: ProposalRequest, taskTitle: string | undefined, quote: (title: string) => string): string {
  const place = taskTitle ? `task ${quote(taskTitle)}` : "this task";
  return request.stage ? `${place} (${request.stage})` : place;
}

export function originDescriptor(request: ProposalRequest, taskTitle: string | undefined): string {
  if (request.origin === "chat") return "this chat";
  return taskPlace(request, taskTitle, (title) => `"${title}"`);
}

export function provenanceLines(request: ProposalRequest, taskTitle: string | undefined): string[] {
  const agent = request.agent || "an agent";
  if (request.origin === "chat") return [`Proposed by ${agent} during this chat`];
  return [`Captured by ${agent}`, `during ${taskPlace(request, taskTitle, (title) => `“${title}”`)}`];
}

export interface DraftGroup {
  epic: string;
  drafts: ProposalDraft[];
}

/** Groups by the epic the agent proposed, so editing a draft's epic does not move its card. */
export function groupDrafts(drafts: ProposalDraft[], items: Record<string, unknown>[]): DraftGroup[] {
  const groups: DraftGroup[] = [];
  for (const draft of drafts) {
    const epic = text(items[Number(draft.localId)]?.epic).trim() || UNASSIGNED_EPIC;
    const group = groups.find((candidate) => candidate.epic === epic);
    if (group) group.drafts.push(draft);
    else groups.push({ epic, drafts: [draft] });
  }
  return groups;
}

export function summaryLine(itemCount: number, groupCount: number): string {
  return `${itemCount} items proposed across ${groupCount} ${groupCount === 1 ? "epic" : "epics"}`;
}

export interface BacklogTitleSource {
  id: string;
  title?: string;
}

/** A sibling's current title by its key, else a backlog item's title, else the id itself. */
export function dependencyLabel(
  id: string,
  drafts: ProposalDraft[],
  backlog: Record<string, BacklogTitleSource>,
): string {
  const sibling = drafts.find((draft) => draft.key !== "" && draft.key === id);
  if (sibling) return sibling.title.trim() || id;
  const item = backlog[id];
  if (item) return (typeof item.title === "string" && item.title.trim()) || id;
  return id;
}

export const isBlankKept = (draft: ProposalDraft): boolean => draft.keep && draft.title.trim() === "";

export interface FooterState {
  kept: number;
  label: string;
  primary: boolean;
  disabled: boolean;
}

export function footerState(drafts: ProposalDraft[], saving: boolean): FooterState {
  const kept = drafts.filter((draft) => draft.keep).length;
  return {
    kept,
    label: kept === 0 ? "Close" : `Save ${kept} ${kept === 1 ? "item" : "items"}`,
    primary: kept > 0,
    disabled: saving || drafts.some(isBlankKept),
  };
}

export function waitingLine(waiting: number): string | null {
  if (waiting <= 0) return null;
  return `${waiting} more ${waiting === 1 ? "proposal" : "proposals"} waiting`;
}

/** The sorted distinct non-blank values of one field over the backlog's items. */
export function suggestionsOf(items: Iterable<Record<string, unknown>>, field: "epic" | "module" | "labels"): string[] {
  const values = new Set<string>();
  for (const item of items) {
    const raw = item[field];
    for (const value of Array.isArray(raw) ? raw : [raw])
      if (typeof value === "string" && value.trim() !== "") values.add(value.trim());
  }
  return [...values].sort((a, b) => a.localeCompare(b));
}
