// A field of chips with an input that adds one: Enter or a chosen suggestion adds the typed
// text, Backspace in the empty input removes the last chip.
import { useState, type ReactNode } from "react";
import { Combobox } from "../ui/Combobox";
import { chipKeyAction } from "./inspectPanelModel";
import styles from "./BacklogInspectPanel.module.css";

export interface ChipInputFieldProps {
  title: string;
  /** The input's accessible name. */
  inputLabel: string;
  chips: ReactNode;
  count: number;
  suggestions: readonly string[];
  /** The input's placeholder while there are no chips. */
  emptyPlaceholder: string;
  maxLength?: number;
  onAdd: (text: string) => void;
  onRemoveLast: () => void;
}

export function ChipInputField({
  title,
  inputLabel,
  chips,
  count,
  suggestions,
  emptyPlaceholder,
  maxLength,
  onAdd,
  onRemoveLast,
}: ChipInputFieldProps) {
  const [input, setInput] = useState("");
  const add = (text: string) => {
    setInput("");
    onAdd(text);
  };
  return (
    <div className={styles.field}>
      <span className={styles.label}>{title}</span>
      <div className={styles.chips}>
        {chips}
        <Combobox
          value={input}
          suggestions={suggestions}
          placeholder={count === 0 ? emptyPlaceholder : "+ add"}
          label={inputLabel}
          maxLength={maxLength}
          onChange={setInput}
          onSelect={add}
          onKeyDown={(event) => {
            const action = chipKeyAction(event.key, input);
            if (action === "add") {
              event.preventDefault();
              add(input);
            } else if (action === "remove_last") {
              onRemoveLast();
            }
          }}
        />
      </div>
    </div>
  );
}
