// The backlog view's filters, search and grouping, kept across restarts in local storage.
// A stored value that is corrupt or foreign falls back field by field.
import { create } from "zustand";
import { readSetting, writeSetting } from "../storage/localSettings";
import { isItemSize, isItemType, type ItemSize, type ItemType } from "./itemFields";

export const BACKLOG_VIEW_KEY = "korvane:backlogView";

export const GROUP_BY_CHOICES = ["none", "epic", "module", "type", "size"] as const;
export type GroupBy = (typeof GROUP_BY_CHOICES)[number];

export interface BacklogViewSettings {
  typeFilter: ItemType[];
  epicFilter: string[];
  moduleFilter: string[];
  sizeFilter: ItemSize[];
  labelFilter: string[];
  search: string;
  groupBy: GroupBy;
  collapsedGroups: string[];
  showPromoted: boolean;
}

export const DEFAULT_BACKLOG_VIEW: BacklogViewSettings = {
  typeFilter: [],
  epicFilter: [],
  moduleFilter: [],
  sizeFilter: [],
  labelFilter: [],
  search: "",
  groupBy: "none",
  collapsedGroups: [],
  showPromoted: false,
};

/**
 * A list of texts: a single stored text is a one-element list, and the empty text (and, for
 * the type and size filters, "all") stands for no filter at all.
 */
function textList(value: unknown, allowAll: boolean): string[] {
  if (typeof value === "string") return value === "" || (allowAll && value === "all") ? [] : [value];
  if (!Array.isArray(value)) return [];
  return value.filter((entry): entry is string => typeof entry === "string");
}

export function parseBacklogView(stored: string | null): BacklogViewSettings {
  if (stored === null) return { ...DEFAULT_BACKLOG_VIEW };
  let raw: unknown;
  try {
    raw = JSON.parse(stored);
  } catch {
    return { ...DEFAULT_BACKLOG_VIEW };
  }
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return { ...DEFAULT_BACKLOG_VIEW };
  const record = raw as Record<string, unknown>;
  return {
    typeFilter: textList(record.typeFilter, true).filter(isItemType),
    epicFilter: textList(record.epicFilter, false),
    moduleFilter: textList(record.moduleFilter, false),
    sizeFilter: textList(record.sizeFilter, true).filter(isItemSize),
    labelFilter: textList(record.labelFilter, false),
    search: typeof record.search === "string" ? record.search : "",
    groupBy: (GROUP_BY_CHOICES as readonly unknown[]).includes(record.groupBy) ? (record.groupBy as GroupBy) : "none",
    collapsedGroups: textList(record.collapsedGroups, false),
    showPromoted: record.showPromoted === true,
  };
}

interface BacklogViewState extends BacklogViewSettings {
  setTypeFilter: (values: ItemType[]) => void;
  setEpicFilter: (values: string[]) => void;
  setModuleFilter: (values: string[]) => void;
  setSizeFilter: (values: ItemSize[]) => void;
  setLabelFilter: (values: string[]) => void;
  setSearch: (search: string) => void;
  setGroupBy: (groupBy: GroupBy) => void;
  setShowPromoted: (show: boolean) => void;
  toggleGroup: (key: string) => void;
  clearFilters: () => void;
  reset: () => void;
}

export const settingsOf = (state: BacklogViewSettings): BacklogViewSettings => ({
  typeFilter: state.typeFilter,
  epicFilter: state.epicFilter,
  moduleFilter: state.moduleFilter,
  sizeFilter: state.sizeFilter,
  labelFilter: state.labelFilter,
  search: state.search,
  groupBy: state.groupBy,
  collapsedGroups: state.collapsedGroups,
  showPromoted: state.showPromoted,
});

export const useBacklogViewStore = create<BacklogViewState>()((set, get) => {
  // Every change is written back at once.
  const change = (patch: Partial<BacklogViewSettings>) => {
    set(patch);
    writeSetting(BACKLOG_VIEW_KEY, JSON.stringify(settingsOf(get())));
  };
  return {
    ...parseBacklogView(readSetting(BACKLOG_VIEW_KEY)),
    setTypeFilter: (typeFilter) => change({ typeFilter }),
    setEpicFilter: (epicFilter) => change({ epicFilter }),
    setModuleFilter: (moduleFilter) => change({ moduleFilter }),
    setSizeFilter: (sizeFilter) => change({ sizeFilter }),
    setLabelFilter: (labelFilter) => change({ labelFilter }),
    setSearch: (search) => change({ search }),
    setGroupBy: (groupBy) => change({ groupBy }),
    setShowPromoted: (showPromoted) => change({ showPromoted }),
    toggleGroup: (key) => {
      const collapsed = get().collapsedGroups;
      change({ collapsedGroups: collapsed.includes(key) ? collapsed.filter((k) => k !== key) : [...collapsed, key] });
    },
    clearFilters: () =>
      change({ typeFilter: [], epicFilter: [], moduleFilter: [], sizeFilter: [], labelFilter: [], search: "" }),
    reset: () => change({ ...DEFAULT_BACKLOG_VIEW }),
  };
});
