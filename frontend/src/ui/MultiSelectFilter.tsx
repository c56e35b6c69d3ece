// A filter trigger with a multi-selectable list: nothing chosen means "All".
import { useId, useRef, useState } from "react";
import { usePressOutside } from "./usePressOutside";
import { Icon } from "./Icon";
import styles from "./MultiSelectFilter.module.css";

export interface FilterOption {
  value: string;
  label: string;
}

export interface MultiSelectFilterProps {
  values: readonly string[];
  options: readonly FilterOption[];
  onChange: (values: string[]) => void;
  label: string;
}

/** More options than this get a search field. */
export const SEARCH_THRESHOLD = 5;

export function triggerText(values: readonly string[], options: readonly FilterOption[]): string {
  if (values.length === 0) return "All";
  if (values.length === 1) return options.find((o) => o.value === values[0])?.label ?? values[0];
  return `${values.length} selected`;
}

export function MultiSelectFilter({ values, options, onChange, label }: MultiSelectFilterProps) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const root = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const listId = useId();

  const close = (focusTrigger: boolean) => {
    setOpen(false);
    setSearch("");
    if (focusTrigger) trigger.current?.focus();
  };

  usePressOutside(root, open, () => close(false));

  const searchable = options.length > SEARCH_THRESHOLD;
  const needle = search.toLowerCase();
  const visible = options.filter((o) => o.label.toLowerCase().includes(needle));
  const toggle = (value: string) =>
    onChange(values.includes(value) ? values.filter((v) => v !== value) : [...values, value]);

  return (
    <div
      ref={root}
      className={styles.filter}
      onKeyDown={(event) => {
        if (event.key === "Escape" && open) {
          event.stopPropagation();
          close(true);
        }
      }}
    >
      <button
        ref={trigger}
        type="button"
        className={styles.trigger}
        data-active={values.length > 0 ? "true" : undefined}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-label={`${label}: ${triggerText(values, options)}`}
        onClick={() => (open ? close(false) : setOpen(true))}
      >
        <span>{triggerText(values, options)}</span>
        <Icon name="chevron-dn" size="sm" color="inherit" />
      </button>
      {open ? (
        <div className={styles.popover}>
          {searchable ? (
            <input
              className={styles.search}
              placeholder="Filter…"
              aria-label={`Filter ${label}`}
              value={search}
              autoFocus
              onChange={(event) => setSearch(event.target.value)}
            />
          ) : null}
          <ul id={listId} role="listbox" aria-multiselectable="true" aria-label={label} className={styles.list}>
            <li
              role="option"
              aria-selected={values.length === 0}
              className={styles.option}
              onClick={() => onChange([])}
            >
              <span className={styles.check}>
                {values.length === 0 ? <Icon name="check" size="sm" color="active" /> : null}
              </span>
              All
            </li>
            {visible.map((option) => {
              const chosen = values.includes(option.value);
              return (
                <li
                  key={option.value}
                  role="option"
                  aria-selected={chosen}
                  className={styles.option}
                  onClick={() => toggle(option.value)}
                >
                  <span className={styles.check}>{chosen ? <Icon name="check" size="sm" color="active" /> : null}</span>
                  {option.label}
                </li>
              );
            })}
          </ul>
          {visible.length === 0 ? <p className={styles.empty}>No matches</p> : null}
        </div>
      ) : null}
    </div>
  );
}
