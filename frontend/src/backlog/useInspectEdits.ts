// The inspect panel's edits of one item: a buffer for each text field that saves as the builder
// leaves it, and list edits queued one after another.
import { useEffect, useRef, useState } from "react";
import { useBacklogStore, type BacklogItem } from "../stores/backlogStore";
import { listField } from "./itemFields";
import { listToSave, storedText, textToSave, type TextRule } from "./inspectPanelModel";
import { saveItemChanges } from "./saveItemChanges";

export type TextKey = "rawText" | "title" | "epic" | "module";

export interface TextFieldEdit {
  value: string;
  setValue: (value: string) => void;
  /** Sends the buffer when it changed, or puts the stored text back when it may not be sent. */
  save: () => Promise<void>;
}

export function useTextFieldEdit(item: BacklogItem, key: TextKey, rule: TextRule): TextFieldEdit {
  const stored = storedText(item[key]);
  const [value, setValue] = useState(stored);
  // The newest stored item, for putting the field back after a refused save.
  const latest = useRef(item);
  latest.current = item;
  // The buffer follows only its own stored value: a groomer filling the title, or an epic save
  // answering, must not wipe what the builder is half-way through typing in another field.
  useEffect(() => setValue(stored), [item.id, stored]);

  const save = async () => {
    const next = textToSave(rule, value, storedText(latest.current[key]));
    if (next === null) return setValue(storedText(latest.current[key]));
    if (!(await saveItemChanges(item.id, { [key]: next }))) setValue(storedText(latest.current[key]));
  };
  return { value, setValue, save };
}

export type ListKey = "labels" | "dependsOn";
export type ListChange = (current: readonly string[]) => string[] | null;

/**
 * List edits run one after another, each on the list the previous answer left in the store,
 * so two quick edits cannot both start from the same old list and lose one.
 */
export function useListEdits(itemId: string): (key: ListKey, change: ListChange) => void {
  const queue = useRef<Promise<void>>(Promise.resolve());
  return (key, change) => {
    queue.current = queue.current.then(async () => {
      const current = useBacklogStore.getState().items[itemId];
      if (!current) return;
      const before = listField(current[key]);
      const next = listToSave(before, change(before));
      if (next !== null) await saveItemChanges(itemId, { [key]: next });
    });
  };
}
