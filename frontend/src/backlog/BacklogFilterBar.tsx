// The backlog's filter bar: the five field filters, the search, the grouping and the promoted
// toggle. Where the table's column is narrow (a small window, the inspect panel open) the five
// filters and the promoted toggle fold behind one Filters button, so the bar keeps to two rows
// instead of four.
import { useId, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { Icon } from "../ui/Icon";
import { MultiSelectFilter, type FilterOption } from "../ui/MultiSelectFilter";
import { SegmentedControl, type SegmentedOption } from "../ui/SegmentedControl";
import { usePressOutside } from "../ui/usePressOutside";
import type { FilterChoices } from "./backlogTable";
import { useBacklogViewStore, type BacklogViewSettings, type GroupBy } from "./backlogViewStore";
import { ITEM_TYPES, SIZE_LABELS, SIZE_ORDER, type ItemSize, type ItemType } from "./itemFields";
import styles from "./BacklogView.module.css";

const TYPE_OPTIONS: FilterOption[] = ITEM_TYPES.map((type) => ({ value: type, label: type }));
const SIZE_OPTIONS: FilterOption[] = SIZE_ORDER.map((size) => ({ value: size, label: SIZE_LABELS[size] }));
const GROUP_OPTIONS: SegmentedOption<GroupBy>[] = [
  { value: "none", label: "None" },
  { value: "epic", label: "Epic" },
  { value: "module", label: "Module" },
  { value: "type", label: "Type" },
  { value: "size", label: "Size" },
];

/** Below this width of the bar the five field filters fold behind the Filters button. */
export const FOLD_FILTERS_BELOW_PX = 640;

const asOptions = (values: readonly string[]): FilterOption[] => values.map((value) => ({ value, label: value }));

/** True while the element is laid out narrower than `px`; a page without layout (width 0) counts as wide. */
export function useNarrowerThan(element: RefObject<HTMLElement | null>, px: number): boolean {
  const [narrow, setNarrow] = useState(false);
  useLayoutEffect(() => {
    const target = element.current;
    if (!target) return;
    const check = () => setNarrow(target.clientWidth > 0 && target.clientWidth < px);
    check();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(check);
    observer.observe(target);
    return () => observer.disconnect();
  }, [element, px]);
  return narrow;
}

export interface BacklogFilterBarProps {
  settings: BacklogViewSettings;
  choices: FilterChoices;
  promotedCount: number;
}

export function BacklogFilterBar({ settings, choices, promotedCount }: BacklogFilterBarProps) {
  const viewState = useBacklogViewStore();
  const bar = useRef<HTMLDivElement>(null);
  const folded = useNarrowerThan(bar, FOLD_FILTERS_BELOW_PX);

  const fields: [
    label: string,
    values: readonly string[],
    options: FilterOption[],
    onChange: (values: string[]) => void,
  ][] = [
    ["Type", settings.typeFilter, TYPE_OPTIONS, (values) => viewState.setTypeFilter(values as ItemType[])],
    ["Epic", settings.epicFilter, asOptions(choices.epics), viewState.setEpicFilter],
    ["Module", settings.moduleFilter, asOptions(choices.modules), viewState.setModuleFilter],
    ["Size", settings.sizeFilter, SIZE_OPTIONS, (values) => viewState.setSizeFilter(values as ItemSize[])],
    ["Label", settings.labelFilter, asOptions(choices.labels), viewState.setLabelFilter],
  ];
  const chosen = fields.filter(([, values]) => values.length > 0).length;
  const fieldFilters = fields.map(([label, values, options, onChange]) => (
    <FilterField key={label} label={label}>
      <MultiSelectFilter label={`${label} filter`} values={values} options={options} onChange={onChange} />
    </FilterField>
  ));

  const promoted =
    promotedCount > 0 ? (
      <FilterField label="Promoted">
        <span className={styles.toggleGroup}>
          <button
            type="button"
            className={styles.toggle}
            aria-pressed={settings.showPromoted}
            aria-label={settings.showPromoted ? "Hide promoted items" : "Show promoted items"}
            onClick={() => viewState.setShowPromoted(!settings.showPromoted)}
          >
            {settings.showPromoted ? "Hide promoted" : "Show promoted"}
          </button>
          {/* Beside the toggle, not in it: a control's visible words must be part of its name. */}
          {settings.showPromoted ? null : <span className={styles.toggleCount}>· {promotedCount}</span>}
        </span>
      </FilterField>
    ) : null;

  return (
    <div
      ref={bar}
      className={styles.filters}
      data-folded={folded ? "true" : undefined}
      role="group"
      aria-label="Backlog filters"
    >
      {folded ? (
        <FoldedFilters chosen={chosen}>
          {fieldFilters}
          {promoted}
        </FoldedFilters>
      ) : (
        fieldFilters
      )}
      <FilterField label="Search" grows>
        <input
          type="search"
          className={styles.search}
          placeholder="title or paste…"
          aria-label="Search backlog"
          value={settings.search}
          onChange={(event) => viewState.setSearch(event.target.value)}
        />
      </FilterField>
      <FilterField label="Group by">
        <SegmentedControl
          options={GROUP_OPTIONS}
          value={settings.groupBy}
          label="Group by"
          onChange={viewState.setGroupBy}
        />
      </FilterField>
      {folded ? null : promoted}
    </div>
  );
}

/** The folded filters behind one button that says how many field filters narrow the table. */
function FoldedFilters({ chosen, children }: { chosen: number; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const panelId = useId();
  usePressOutside(root, open, () => setOpen(false));
  const text = chosen > 0 ? `Filters · ${chosen}` : "Filters";
  return (
    <div
      ref={root}
      className={styles.filterFold}
      onKeyDown={(event) => {
        // A filter's own list closes first, on its own Escape.
        if (event.key !== "Escape" || !open || event.defaultPrevented) return;
        event.stopPropagation();
        setOpen(false);
        trigger.current?.focus();
      }}
    >
      <button
        ref={trigger}
        type="button"
        className={styles.toggle}
        data-active={chosen > 0 ? "true" : undefined}
        aria-expanded={open}
        aria-controls={open ? panelId : undefined}
        onClick={() => setOpen(!open)}
      >
        {text}
        <Icon name="chevron-dn" size="sm" color="inherit" />
      </button>
      {open ? (
        <div id={panelId} className={styles.filterFoldPanel} role="group" aria-label="Field filters">
          {children}
        </div>
      ) : null}
    </div>
  );
}

function FilterField({ label, grows = false, children }: { label: string; grows?: boolean; children: ReactNode }) {
  return (
    <div className={styles.filterField} data-grows={grows ? "true" : undefined}>
      <span className={styles.filterLabel} aria-hidden="true">
        {label}
      </span>
      {children}
    </div>
  );
}
