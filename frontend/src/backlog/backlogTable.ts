// The rules of the backlog table: which items show, in which groups and order, whether an
// item's dependencies are done, and the short texts of a row (age, label chips, duplicate).
import type { BacklogItem } from "../stores/backlogStore";
import type { TaskSummary } from "../tasks/types";
import {
  isPromoted,
  itemSize,
  listField,
  promotedTaskId,
  SIZE_LABELS,
  SIZE_ORDER,
  textField,
  type ItemSize,
} from "./itemFields";
import type { BacklogViewSettings, GroupBy } from "./backlogViewStore";

type Tasks = Readonly<Record<string, Pick<TaskSummary, "status" | "title"> | undefined>>;
type Items = Readonly<Record<string, BacklogItem | undefined>>;

export type Readiness = "none" | "ready" | "blocked";

/**
 * Satisfied: a backlog item whose task is completed, or, for an id that is no item, a completed
 * task. An id known to neither store stands for nothing left to wait for.
 */
function dependencySatisfied(id: string, items: Items, tasks: Tasks): boolean {
  const item = items[id];
  if (item) {
    const taskId = promotedTaskId(item);
    return taskId !== null && tasks[taskId]?.status === "completed";
  }
  const task = tasks[id];
  return task ? task.status === "completed" : true;
}

export function readiness(item: BacklogItem, items: Items, tasks: Tasks): Readiness {
  if (isPromoted(item)) return "none";
  const dependencies = listField(item.dependsOn);
  if (dependencies.length === 0) return "none";
  return dependencies.every((id) => dependencySatisfied(id, items, tasks)) ? "ready" : "blocked";
}

export const UNASSIGNED_KEY = "__unassigned__";
export const UNASSIGNED_LABEL = "Unassigned";

export interface BacklogGroup {
  key: string;
  label: string;
  items: BacklogItem[];
}

export interface BacklogTable {
  /** What remains once promoted items are left out (unless shown): the heading's count. */
  shownCount: number;
  promotedCount: number;
  /** The rows the filters let through, newest first. */
  rows: BacklogItem[];
  groups: BacklogGroup[];
}

const byText = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);
const newestFirst = (a: BacklogItem, b: BacklogItem): number => byText(b.createdAt ?? "", a.createdAt ?? "");

export function matchesFilters(item: BacklogItem, settings: BacklogViewSettings): boolean {
  const { typeFilter, epicFilter, moduleFilter, sizeFilter, labelFilter } = settings;
  if (typeFilter.length > 0 && !(typeFilter as readonly string[]).includes(item.type ?? "")) return false;
  if (epicFilter.length > 0 && !epicFilter.includes(textField(item.epic) ?? "")) return false;
  if (moduleFilter.length > 0 && !moduleFilter.includes(textField(item.module) ?? "")) return false;
  if (sizeFilter.length > 0) {
    const size = itemSize(item);
    if (size === null || !sizeFilter.includes(size)) return false;
  }
  if (labelFilter.length > 0 && !listField(item.labels).some((label) => labelFilter.includes(label))) return false;
  const needle = settings.search.trim().toLowerCase();
  if (needle !== "" && !`${item.title ?? ""} ${item.rawText ?? ""}`.toLowerCase().includes(needle)) return false;
  return true;
}

function groupKey(item: BacklogItem, groupBy: Exclude<GroupBy, "none">): string {
  const value =
    groupBy === "epic"
      ? textField(item.epic)
      : groupBy === "module"
        ? textField(item.module)
        : groupBy === "size"
          ? itemSize(item)
          : textField(item.type);
  return value ?? UNASSIGNED_KEY;
}

function groupLabel(key: string, groupBy: Exclude<GroupBy, "none">): string {
  if (key === UNASSIGNED_KEY) return UNASSIGNED_LABEL;
  return groupBy === "size" ? SIZE_LABELS[key as ItemSize] : key;
}

function groupOrder(groupBy: Exclude<GroupBy, "none">) {
  return (a: BacklogGroup, b: BacklogGroup): number => {
    if (a.key === UNASSIGNED_KEY || b.key === UNASSIGNED_KEY)
      return (a.key === UNASSIGNED_KEY ? 1 : 0) - (b.key === UNASSIGNED_KEY ? 1 : 0);
    if (groupBy === "size") return SIZE_ORDER.indexOf(a.key as ItemSize) - SIZE_ORDER.indexOf(b.key as ItemSize);
    return byText(a.label, b.label);
  };
}

export function groupRows(rows: readonly BacklogItem[], groupBy: GroupBy): BacklogGroup[] {
  if (groupBy === "none") return [{ key: "all", label: "All", items: [...rows] }];
  const groups = new Map<string, BacklogGroup>();
  for (const item of rows) {
    const key = groupKey(item, groupBy);
    let group = groups.get(key);
    if (!group) {
      group = { key, label: groupLabel(key, groupBy), items: [] };
      groups.set(key, group);
    }
    group.items.push(item);
  }
  return [...groups.values()].sort(groupOrder(groupBy));
}

export function buildBacklogTable(items: readonly BacklogItem[], settings: BacklogViewSettings): BacklogTable {
  const sorted = [...items].sort(newestFirst);
  const promotedCount = sorted.filter(isPromoted).length;
  const shown = settings.showPromoted ? sorted : sorted.filter((item) => !isPromoted(item));
  const rows = shown.filter((item) => matchesFilters(item, settings));
  return { shownCount: shown.length, promotedCount, rows, groups: groupRows(rows, settings.groupBy) };
}

/** One line of the table's body: a group's heading or an item's row, in the order they are laid out. */
export type TableLine =
  | { kind: "group"; group: BacklogGroup; collapsed: boolean }
  | { kind: "item"; item: BacklogItem };

/** The table's body as one list, so it can be windowed: ungrouped it is the rows; grouped, each heading then its rows unless collapsed. */
export function tableLines(
  groups: readonly BacklogGroup[],
  groupBy: GroupBy,
  collapsedGroups: readonly string[],
): TableLine[] {
  const lines: TableLine[] = [];
  for (const group of groups) {
    const collapsed = groupBy !== "none" && collapsedGroups.includes(group.key);
    if (groupBy !== "none") lines.push({ kind: "group", group, collapsed });
    if (!collapsed) for (const item of group.items) lines.push({ kind: "item", item });
  }
  return lines;
}

export const lineKey = (line: TableLine): string => (line.kind === "group" ? `group:${line.group.key}` : line.item.id);

export const filtersActive = (settings: BacklogViewSettings): boolean =>
  settings.typeFilter.length +
    settings.epicFilter.length +
    settings.moduleFilter.length +
    settings.sizeFilter.length +
    settings.labelFilter.length >
    0 || settings.search.trim() !== "";

export interface FilterChoices {
  epics: string[];
  modules: string[];
  labels: string[];
}

/** The distinct values over every item, promoted ones included, sorted. */
export function filterChoices(items: readonly BacklogItem[]): FilterChoices {
  const epics = new Set<string>();
  const modules = new Set<string>();
  const labels = new Set<string>();
  for (const item of items) {
    const epic = textField(item.epic);
    const module = textField(item.module);
    if (epic) epics.add(epic);
    if (module) modules.add(module);
    for (const label of listField(item.labels)) labels.add(label);
  }
  const sorted = (values: Set<string>) => [...values].sort(byText);
  return { epics: sorted(epics), modules: sorted(modules), labels: sorted(labels) };
}

export const heading = (count: number): string => `Backlog · ${count} ${count === 1 ? "item" : "items"}`;

/** How long ago, in the table's short form; nothing for a time that cannot be read. */
export function ageText(createdAt: string | undefined, now: number): string {
  const at = createdAt ? Date.parse(createdAt) : Number.NaN;
  if (Number.isNaN(at)) return "";
  const minutes = Math.floor((now - at) / 60_000);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h`;
  const days = Math.floor(hours / 24);
  if (days < 30) return `${days}d`;
  return `${Math.floor(days / 30)}mo`;
}

export const MAX_LABEL_CHIPS = 3;
export const LABEL_CHIP_CHARS = 18;

export function shortLabel(label: string): string {
  const chars = [...label];
  return chars.length > LABEL_CHIP_CHARS ? `${chars.slice(0, LABEL_CHIP_CHARS - 1).join("")}…` : label;
}

export interface LabelChips {
  shown: string[];
  /** The "+<n>" chip, with the labels it stands for. */
  more: { text: string; tooltip: string } | null;
}

export function labelChips(labels: readonly string[]): LabelChips {
  const rest = labels.slice(MAX_LABEL_CHIPS);
  return {
    shown: labels.slice(0, MAX_LABEL_CHIPS).map(shortLabel),
    more: rest.length > 0 ? { text: `+${rest.length}`, tooltip: rest.join(", ") } : null,
  };
}

/** The duplicate's name: the item's title, else the task's, else the bare id. */
export function duplicateTooltip(duplicateOf: string, items: Items, tasks: Tasks): string {
  const name = textField(items[duplicateOf]?.title) ?? textField(tasks[duplicateOf]?.title) ?? duplicateOf;
  return `Possible duplicate of ${name}`;
}

export type Reference = { kind: "item" | "task" | "unknown"; id: string; name: string };

/** A dependency or duplicate id as the panel shows it: an item, a task, or an id known to neither. */
export function resolveReference(id: string, items: Items, tasks: Tasks): Reference {
  const item = items[id];
  if (item) return { kind: "item", id, name: textField(item.title) ?? id };
  const task = tasks[id];
  if (task) return { kind: "task", id, name: textField(task.title) ?? id };
  return { kind: "unknown", id, name: id };
}

export interface DependencyChoice {
  text: string;
  id: string;
}

/** Every other item not yet a dependency, as "<title> · <id>" (the id alone when untitled), sorted. */
export function dependencyChoices(item: BacklogItem, items: readonly BacklogItem[]): DependencyChoice[] {
  const taken = new Set(listField(item.dependsOn));
  return items
    .filter((other) => other.id !== item.id && !taken.has(other.id))
    .map((other) => {
      const title = textField(other.title?.trim());
      return { id: other.id, text: title ? `${title} · ${other.id}` : other.id };
    })
    .sort((a, b) => byText(a.text, b.text));
}

/**
 * The id a typed or chosen text adds as a dependency: a choice's item, else the text itself,
 * trimmed; null for the empty text, the item's own id and an id already depended on.
 */
export function dependencyToAdd(text: string, item: BacklogItem, choices: readonly DependencyChoice[]): string | null {
  const trimmed = text.trim();
  const id = choices.find((choice) => choice.text === text || choice.text === trimmed)?.id ?? trimmed;
  if (id === "" || id === item.id || listField(item.dependsOn).includes(id)) return null;
  return id;
}
