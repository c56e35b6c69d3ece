// Reading one backlog item's fields as the views show them: a field the back end left out, sent
// as null or as an empty text reads as missing, and the grooming state reads as one look.
import type { BacklogItem } from "../stores/backlogStore";
import type { IconColor, IconName } from "../ui/Icon";

export const ITEM_TYPES = ["task", "bug", "improvement"] as const;
export type ItemType = (typeof ITEM_TYPES)[number];

export const SIZE_ORDER = ["xs", "s", "m", "l", "xl"] as const;
export type ItemSize = (typeof SIZE_ORDER)[number];
export const SIZE_LABELS: Record<ItemSize, string> = { xs: "XS", s: "S", m: "M", l: "L", xl: "XL" };

export const isItemSize = (value: unknown): value is ItemSize =>
  typeof value === "string" && (SIZE_ORDER as readonly string[]).includes(value);
export const isItemType = (value: unknown): value is ItemType =>
  typeof value === "string" && (ITEM_TYPES as readonly string[]).includes(value);

/** A text that says something, else null. */
export const textField = (value: unknown): string | null => (typeof value === "string" && value !== "" ? value : null);

/** The non-empty texts of a list field; anything else reads as no entries. */
export const listField = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string" && entry !== "") : [];

export const itemSize = (item: BacklogItem): ItemSize | null => (isItemSize(item.size) ? item.size : null);
export const promotedTaskId = (item: BacklogItem): string | null => textField(item.promotedTaskId);
export const isPromoted = (item: BacklogItem): boolean => promotedTaskId(item) !== null;

/** The title, or the raw text while the groomer has given none. */
export function itemTitle(item: BacklogItem): string {
  return textField(item.title?.trim()) ?? textField(item.rawText?.trim()) ?? item.id;
}

export const groomingInProgress = (item: BacklogItem): boolean =>
  item.groomingStatus === "pending" || item.groomingStatus === "running";
export const groomingFailed = (item: BacklogItem): boolean => item.groomingStatus === "failed";

export interface GroomingLook {
  icon: IconName;
  color: IconColor;
  label: string;
  /** The row's title shimmers while the groomer works on it. */
  shimmer: boolean;
}

export function groomingLook(item: BacklogItem): GroomingLook {
  const shimmer = groomingInProgress(item);
  if (isPromoted(item)) return { icon: "arrow-r", color: "active", label: "Scoping started", shimmer };
  if (shimmer) return { icon: "pending", color: "active", label: "Grooming in progress", shimmer };
  if (groomingFailed(item)) return { icon: "warning", color: "warning", label: "Grooming failed", shimmer };
  return { icon: "success", color: "default", label: "Groomed", shimmer };
}
