// A text field with a list of suggestions that narrows as the builder types.
import { useId, useRef, useState, type KeyboardEvent } from "react";
import { usePressOutside } from "./usePressOutside";
import styles from "./Combobox.module.css";

export const MAX_SHOWN_SUGGESTIONS = 50;

/** All suggestions for a blank text; else those containing it but not equal to it (ignoring case). */
export function shownSuggestions(suggestions: readonly string[], text: string): string[] {
  const needle = text.trim().toLowerCase();
  const matches =
    needle === ""
      ? suggestions
      : suggestions.filter((s) => s.toLowerCase().includes(needle) && s.toLowerCase() !== needle);
  return matches.slice(0, MAX_SHOWN_SUGGESTIONS);
}

export interface ComboboxProps {
  id?: string;
  value: string;
  suggestions: readonly string[];
  placeholder?: string;
  label?: string;
  maxLength?: number;
  disabled?: boolean;
  describedBy?: string;
  invalid?: boolean;
  onChange: (text: string) => void;
  onBlur?: () => void;
  onSelect?: (text: string) => void;
  onKeyDown?: (event: KeyboardEvent<HTMLInputElement>) => void;
}

export function Combobox(props: ComboboxProps) {
  const {
    id,
    value,
    suggestions,
    placeholder,
    label,
    maxLength,
    disabled,
    describedBy,
    invalid,
    onChange,
    onBlur,
    onSelect,
    onKeyDown,
  } = props;
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const listId = `${useId()}-suggestions`;
  const shown = open ? shownSuggestions(suggestions, value) : [];

  usePressOutside(root, open, () => setOpen(false));

  const choose = (text: string) => {
    if (onSelect) onSelect(text);
    else onChange(text);
    setOpen(false);
  };

  return (
    <div ref={root} className={styles.combobox}>
      <input
        id={id}
        className={styles.input}
        role="combobox"
        aria-expanded={shown.length > 0}
        aria-controls={listId}
        aria-autocomplete="list"
        aria-label={label}
        aria-describedby={describedBy}
        aria-invalid={invalid || undefined}
        autoComplete="off"
        value={value}
        placeholder={placeholder}
        maxLength={maxLength}
        disabled={disabled}
        onFocus={() => setOpen(true)}
        onBlur={onBlur}
        onChange={(event) => {
          setOpen(true);
          onChange(event.target.value);
        }}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            setOpen(false);
            // Escape with the list showing closes the list only; a dialog around the field
            // (and the platform's own cancel) must not take it as a request to close.
            if (shown.length > 0) {
              event.preventDefault();
              event.stopPropagation();
              return;
            }
          }
          onKeyDown?.(event);
        }}
      />
      {shown.length > 0 ? (
        <ul id={listId} role="listbox" className={styles.list}>
          {shown.map((suggestion) => (
            <li
              key={suggestion}
              role="option"
              aria-selected={false}
              className={styles.option}
              // A press keeps the focus in the field.
              onMouseDown={(event) => {
                event.preventDefault();
                choose(suggestion);
              }}
            >
              {suggestion}
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
