// Removable chips with an optional field that adds one more (labels), or none (dependencies).
import { useState } from "react";
import { Combobox } from "../ui/Combobox";
import styles from "./ProposedWorkDialog.module.css";

export interface ChipListProps {
  chips: { value: string; label: string }[];
  removeName: (label: string) => string;
  onRemove: (value: string) => void;
  /** With an adder the list takes new entries typed or chosen from the suggestions. */
  adder?: { name: string; suggestions: string[]; maxLength: number; onAdd: (value: string) => void };
  disabled?: boolean;
}

export function ChipList({ chips, removeName, onRemove, adder, disabled }: ChipListProps) {
  const [typed, setTyped] = useState("");
  const add = (value: string) => {
    const trimmed = value.trim();
    setTyped("");
    if (trimmed === "" || chips.some((chip) => chip.value === trimmed)) return;
    adder?.onAdd(trimmed);
  };
  return (
    <div className={styles.chips}>
      {chips.map((chip) => (
        <span key={chip.value} className={styles.chip}>
          {chip.label}
          <button
            type="button"
            className={styles.chipRemove}
            aria-label={removeName(chip.label)}
            disabled={disabled}
            onClick={() => onRemove(chip.value)}
          >
            ×
          </button>
        </span>
      ))}
      {adder ? (
        <span className={styles.chipAdder}>
          <Combobox
            value={typed}
            label={adder.name}
            placeholder={chips.length === 0 ? "add label…" : "+ add"}
            maxLength={adder.maxLength}
            disabled={disabled}
            suggestions={adder.suggestions.filter((suggestion) => !chips.some((chip) => chip.value === suggestion))}
            onChange={setTyped}
            onSelect={add}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                add(typed);
              } else if (event.key === "Backspace" && typed === "" && chips.length > 0) {
                onRemove(chips[chips.length - 1].value);
              }
            }}
          />
        </span>
      ) : null}
    </div>
  );
}
