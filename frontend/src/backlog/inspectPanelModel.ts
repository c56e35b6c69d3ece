// What the backlog inspect panel shows for one item and what each edit sends: the panel's
// sections, its footer's actions, and the rules for saving a text field or a list field.
import type { BacklogItem } from "../stores/backlogStore";
import type { TaskSummary } from "../tasks/types";
import type { SegmentedOption } from "../ui/SegmentedControl";
import { dependencyChoices, resolveReference, type DependencyChoice, type Reference } from "./backlogTable";
import {
  groomingFailed,
  groomingInProgress,
  itemSize,
  listField,
  promotedTaskId,
  textField,
  type ItemSize,
  type ItemType,
} from "./itemFields";

type Items = Readonly<Record<string, BacklogItem | undefined>>;
type Tasks = Readonly<Record<string, Pick<TaskSummary, "status" | "title"> | undefined>>;

export const TYPE_OPTIONS: readonly SegmentedOption<ItemType>[] = [
  { value: "task", label: "Task" },
  { value: "bug", label: "Bug" },
  { value: "improvement", label: "Improvement" },
];
export type SizeChoice = ItemSize | "none";
export const SIZE_OPTIONS: readonly SegmentedOption<SizeChoice>[] = [
  { value: "none", label: "—" },
  { value: "xs", label: "XS" },
  { value: "s", label: "S" },
  { value: "m", label: "M" },
  { value: "l", label: "L" },
  { value: "xl", label: "XL" },
];

/** Which actions the footer offers: a promoted item opens its task, a failed grooming offers the re-groom first. */
export type InspectFooter = "promoted" | "grooming_failed" | "open";

export interface InspectView {
  groomingInProgress: boolean;
  /** The groomer's failure to show, when grooming failed and said why. */
  groomingError: string | null;
  promotedTaskId: string | null;
  /** A groomed item promoted to a task: its edits stay with the item. */
  promotedApart: boolean;
  labels: string[];
  dependencies: Reference[];
  dependencyChoices: DependencyChoice[];
  duplicate: Reference | null;
  type: ItemType;
  size: SizeChoice;
  footer: InspectFooter;
}

export const storedText = (value: unknown): string => (typeof value === "string" ? value : "");

export function inspectView(item: BacklogItem, items: Items, tasks: Tasks): InspectView {
  const failed = groomingFailed(item);
  const taskId = promotedTaskId(item);
  const duplicate = textField(item.duplicateOf);
  const allItems = Object.values(items).filter((entry): entry is BacklogItem => entry !== undefined);
  return {
    groomingInProgress: groomingInProgress(item),
    groomingError: failed ? textField(item.groomingError) : null,
    promotedTaskId: taskId,
    promotedApart: taskId !== null && item.groomingStatus === "completed",
    labels: listField(item.labels),
    dependencies: listField(item.dependsOn).map((id) => resolveReference(id, items, tasks)),
    dependencyChoices: dependencyChoices(item, allItems),
    duplicate: duplicate ? resolveReference(duplicate, items, tasks) : null,
    type: TYPE_OPTIONS.find((option) => option.value === item.type)?.value ?? "task",
    size: itemSize(item) ?? "none",
    footer: taskId ? "promoted" : failed ? "grooming_failed" : "open",
  };
}

/**
 * How each text field is saved as the builder leaves it. The captured idea is kept as typed but
 * never emptied; a title is trimmed and never emptied; epic and module are trimmed and may be cleared.
 */
export type TextRule = "raw" | "required" | "optional";

/** The text to send for a field left with `typed` over `stored`; null puts the stored text back. */
export function textToSave(rule: TextRule, typed: string, stored: string): string | null {
  if (rule === "raw") return typed === stored || typed.trim() === "" ? null : typed;
  const next = typed.trim();
  if (next === stored || (rule === "required" && next === "")) return null;
  return next;
}

/** The list to send after a change; null when it would send nothing new. */
export function listToSave(before: readonly string[], next: readonly string[] | null): string[] | null {
  if (next === null || (next.length === before.length && next.every((entry, index) => entry === before[index])))
    return null;
  return [...next];
}

export const withEntry = (entry: string) => (current: readonly string[]) =>
  current.includes(entry) ? null : [...current, entry];
export const withoutEntry = (entry: string) => (current: readonly string[]) =>
  current.filter((other) => other !== entry);

/** What a key in a chip field's input does: Enter adds the typed text, Backspace in an empty input removes the last chip. */
export function chipKeyAction(key: string, input: string): "add" | "remove_last" | null {
  if (key === "Enter") return "add";
  if (key === "Backspace" && input === "") return "remove_last";
  return null;
}
