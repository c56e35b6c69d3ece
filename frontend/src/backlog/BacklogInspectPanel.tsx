// The inspect panel beside the backlog table: one item's fields, each saved as the builder
// leaves it. A save the back end refuses puts the stored value back and says why in a toast.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { updateBacklogItem, type BacklogItemChanges } from "../commands/api/backlog";
import { displayError } from "../commands/errors";
import { useBacklogStore, type BacklogItem } from "../stores/backlogStore";
import { useTaskStore } from "../stores/taskStore";
import { addToast } from "../stores/toastStore";
import { Button } from "../ui/Button";
import { Combobox } from "../ui/Combobox";
import { Icon } from "../ui/Icon";
import { SegmentedControl, type SegmentedOption } from "../ui/SegmentedControl";
import { dependencyChoices, dependencyToAdd, resolveReference, type Reference } from "./backlogTable";
import { openTaskTab, regroomItem } from "./itemActions";
import { groomingFailed, groomingInProgress, itemSize, listField, promotedTaskId, textField, type ItemSize, type ItemType } from "./itemFields";
import { useItemDialogs } from "./useItemDialogs";
import styles from "./BacklogInspectPanel.module.css";

export const EPIC_MAX_CHARS = 40;
export const MODULE_MAX_CHARS = 40;
export const LABEL_MAX_CHARS = 32;

const TYPE_OPTIONS: readonly SegmentedOption<ItemType>[] = [
  { value: "task", label: "Task" },
  { value: "bug", label: "Bug" },
  { value: "improvement", label: "Improvement" },
];
type SizeChoice = ItemSize | "none";
const SIZE_OPTIONS: readonly SegmentedOption<SizeChoice>[] = [
  { value: "none", label: "—" },
  { value: "xs", label: "XS" },
  { value: "s", label: "S" },
  { value: "m", label: "M" },
  { value: "l", label: "L" },
  { value: "xl", label: "XL" },
];

export interface BacklogInspectPanelProps {
  item: BacklogItem;
  epicSuggestions: readonly string[];
  moduleSuggestions: readonly string[];
  labelSuggestions: readonly string[];
  onClose: () => void;
}

/** Saves the changed keys; the answer replaces the stored item. False when the back end refused. */
async function saveChanges(itemId: string, changes: BacklogItemChanges): Promise<boolean> {
  try {
    const updated = (await updateBacklogItem(itemId, changes)) as BacklogItem | null;
    if (updated && typeof updated.id === "string") useBacklogStore.getState().setItem(updated);
    return true;
  } catch (error) {
    addToast(displayError(error), "error");
    return false;
  }
}

const stored = (value: unknown): string => (typeof value === "string" ? value : "");

export function BacklogInspectPanel({ item, epicSuggestions, moduleSuggestions, labelSuggestions, onClose }: BacklogInspectPanelProps) {
  const items = useBacklogStore((s) => s.items);
  const tasks = useTaskStore((s) => s.tasks);
  const dialogs = useItemDialogs();
  const [regrooming, setRegrooming] = useState(false);

  const [rawText, setRawText] = useState(stored(item.rawText));
  const [title, setTitle] = useState(stored(item.title));
  const [epic, setEpic] = useState(stored(item.epic));
  const [module, setModule] = useState(stored(item.module));
  const [labelInput, setLabelInput] = useState("");
  const [dependencyInput, setDependencyInput] = useState("");
  // The newest stored item, for putting a field back after a refused save.
  const latest = useRef(item);
  latest.current = item;

  // Each buffer follows only its own stored value: a groomer filling the title, or an epic save
  // answering, must not wipe what the builder is half-way through typing in another field.
  const storedRawText = stored(item.rawText);
  const storedTitle = stored(item.title);
  const storedEpic = stored(item.epic);
  const storedModule = stored(item.module);
  useEffect(() => setRawText(storedRawText), [item.id, storedRawText]);
  useEffect(() => setTitle(storedTitle), [item.id, storedTitle]);
  useEffect(() => setEpic(storedEpic), [item.id, storedEpic]);
  useEffect(() => setModule(storedModule), [item.id, storedModule]);
  // List edits run one after another, each on the list the previous answer left in the store,
  // so two quick edits cannot both start from the same old list and lose one.
  const listEdits = useRef<Promise<void>>(Promise.resolve());

  const inProgress = groomingInProgress(item);
  const failed = groomingFailed(item);
  const taskId = promotedTaskId(item);
  const labels = listField(item.labels);
  const dependencies = listField(item.dependsOn);
  const allItems = Object.values(items).filter((entry): entry is BacklogItem => entry !== undefined);
  const choices = dependencyChoices(item, allItems);

  const saveRawText = async () => {
    const before = stored(latest.current.rawText);
    if (rawText === before) return;
    if (rawText.trim() === "") return setRawText(before);
    if (!(await saveChanges(item.id, { rawText }))) setRawText(stored(latest.current.rawText));
  };
  const saveTitle = async () => {
    const before = stored(latest.current.title);
    const next = title.trim();
    if (next === "" || next === before) return setTitle(before);
    if (!(await saveChanges(item.id, { title: next }))) setTitle(stored(latest.current.title));
  };
  const saveText = (key: "epic" | "module", text: string, putBack: (value: string) => void) => async () => {
    const before = textField(latest.current[key]) ?? "";
    const next = text.trim();
    if (next === before) return putBack(before);
    if (!(await saveChanges(item.id, { [key]: next }))) putBack(textField(latest.current[key]) ?? "");
  };

  /** Queues a change of a list field; `change` gets the stored list and returns null to send nothing. */
  const editList = (key: "labels" | "dependsOn", change: (current: string[]) => string[] | null) => {
    const itemId = item.id;
    listEdits.current = listEdits.current.then(async () => {
      const current = useBacklogStore.getState().items[itemId];
      if (!current) return;
      const before = listField(current[key]);
      const next = change(before);
      if (next === null || (next.length === before.length && next.every((entry, index) => entry === before[index]))) return;
      await saveChanges(itemId, { [key]: next });
    });
  };
  const addLabel = (text: string) => {
    const label = text.trim();
    setLabelInput("");
    if (label === "") return;
    editList("labels", (current) => (current.includes(label) ? null : [...current, label]));
  };
  const removeLabel = (label: string) => editList("labels", (current) => current.filter((entry) => entry !== label));
  const addDependency = (text: string) => {
    const id = dependencyToAdd(text, item, choices);
    setDependencyInput("");
    if (id !== null) editList("dependsOn", (current) => (current.includes(id) ? null : [...current, id]));
  };
  const removeDependency = (id: string) => editList("dependsOn", (current) => current.filter((entry) => entry !== id));

  const chipKeys = (input: string, add: (text: string) => void, removeLast: () => void) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      add(input);
    } else if (event.key === "Backspace" && input === "") {
      removeLast();
    }
  };

  const regroom = async () => {
    setRegrooming(true);
    try {
      await regroomItem(item.id);
    } finally {
      setRegrooming(false);
    }
  };

  const duplicate = textField(item.duplicateOf);
  const typeValue = (TYPE_OPTIONS.find((option) => option.value === item.type)?.value ?? "task") as ItemType;
  const sizeValue: SizeChoice = itemSize(item) ?? "none";

  return (
    <aside className={styles.panel} aria-label="Inspect backlog item">
      <header className={styles.header}>
        <h2 className={styles.heading}>Inspect</h2>
        <span className={styles.id}>{item.id}</span>
        <button type="button" className={styles.close} aria-label="Close inspect panel" onClick={onClose}>
          <Icon name="close" size="sm" color="inherit" />
        </button>
      </header>

      <div className={styles.body}>
        <label className={styles.field}>
          <span className={styles.label}>Captured idea</span>
          <textarea
            className={styles.rawText}
            spellCheck={false}
            rows={4}
            value={rawText}
            onChange={(event) => setRawText(event.target.value)}
            onBlur={() => void saveRawText()}
          />
        </label>

        {inProgress ? (
          <div className={styles.grooming} role="status">
            <p className={styles.groomingTitle}>Grooming this idea…</p>
            <p className={styles.muted}>Title, type, labels are being suggested.</p>
          </div>
        ) : (
          <>
            {failed && textField(item.groomingError) ? (
              <p role="alert" className={styles.alert}>
                Grooming failed. {item.groomingError}
              </p>
            ) : null}

            <label className={styles.field}>
              <span className={styles.label}>Title</span>
              <input
                className={styles.input}
                value={title}
                onChange={(event) => setTitle(event.target.value)}
                onBlur={() => void saveTitle()}
                onKeyDown={(event) => {
                  if (event.key === "Enter") event.currentTarget.blur();
                }}
              />
            </label>

            <div className={styles.field}>
              <span className={styles.label}>Type</span>
              <SegmentedControl
                options={TYPE_OPTIONS}
                value={typeValue}
                label="Item type"
                onChange={(value) => {
                  if (value !== item.type) void saveChanges(item.id, { itemType: value });
                }}
              />
            </div>

            <div className={styles.field}>
              <span className={styles.label}>Size</span>
              <SegmentedControl
                options={SIZE_OPTIONS}
                value={sizeValue}
                label="Item size"
                onChange={(value) => {
                  if (value !== sizeValue) void saveChanges(item.id, { size: value === "none" ? "" : value });
                }}
              />
            </div>

            <div className={styles.pair}>
              <div className={styles.field}>
                <label className={styles.label} htmlFor={`${item.id}-epic`}>
                  Epic
                </label>
                <Combobox
                  id={`${item.id}-epic`}
                  value={epic}
                  suggestions={epicSuggestions}
                  placeholder="Unassigned"
                  label="Epic"
                  maxLength={EPIC_MAX_CHARS}
                  onChange={setEpic}
                  onBlur={() => void saveText("epic", epic, setEpic)()}
                />
              </div>
              <div className={styles.field}>
                <label className={styles.label} htmlFor={`${item.id}-module`}>
                  Module
                </label>
                <Combobox
                  id={`${item.id}-module`}
                  value={module}
                  suggestions={moduleSuggestions}
                  placeholder="Unassigned"
                  label="Module"
                  maxLength={MODULE_MAX_CHARS}
                  onChange={setModule}
                  onBlur={() => void saveText("module", module, setModule)()}
                />
              </div>
            </div>

            <div className={styles.field}>
              <span className={styles.label}>Labels</span>
              <div className={styles.chips}>
                {labels.map((label) => (
                  <span key={label} className={styles.chip}>
                    {label}
                    <button type="button" className={styles.chipRemove} aria-label={`Remove label ${label}`} onClick={() => removeLabel(label)}>
                      <Icon name="close" size="sm" color="inherit" />
                    </button>
                  </span>
                ))}
                <Combobox
                  value={labelInput}
                  suggestions={labelSuggestions.filter((label) => !labels.includes(label))}
                  placeholder={labels.length === 0 ? "add label…" : "+ add"}
                  label="Add label"
                  maxLength={LABEL_MAX_CHARS}
                  onChange={setLabelInput}
                  onSelect={addLabel}
                  onKeyDown={chipKeys(labelInput, addLabel, () => {
                    const last = labels[labels.length - 1];
                    if (last !== undefined) removeLabel(last);
                  })}
                />
              </div>
            </div>

            <div className={styles.field}>
              <span className={styles.label}>Depends on</span>
              <div className={styles.chips}>
                {dependencies.map((id) => (
                  <ReferenceChip key={id} reference={resolveReference(id, items, tasks)} onRemove={() => removeDependency(id)} />
                ))}
                <Combobox
                  value={dependencyInput}
                  suggestions={choices.map((choice) => choice.text)}
                  placeholder={dependencies.length === 0 ? "add dependency…" : "+ add"}
                  label="Add dependency"
                  onChange={setDependencyInput}
                  onSelect={addDependency}
                  onKeyDown={chipKeys(dependencyInput, addDependency, () => {
                    const last = dependencies[dependencies.length - 1];
                    if (last !== undefined) removeDependency(last);
                  })}
                />
              </div>
            </div>

            <div className={styles.field}>
              <span className={styles.label}>Possible duplicate</span>
              {duplicate ? (
                <span className={styles.duplicate}>
                  <ReferenceLink reference={resolveReference(duplicate, items, tasks)} />
                  <button type="button" className={styles.link} onClick={() => void saveChanges(item.id, { duplicateOf: "" })}>
                    Clear
                  </button>
                </span>
              ) : (
                <span className={styles.muted}>— none —</span>
              )}
            </div>
          </>
        )}

        {taskId ? (
          <p className={styles.promoted}>
            Promoted to{" "}
            <button type="button" className={styles.idLink} onClick={() => openTaskTab(taskId)}>
              {taskId}
            </button>
            {item.groomingStatus === "completed" ? " · edits here do not affect the task" : null}
          </p>
        ) : null}
      </div>

      <footer className={styles.actions}>
        {taskId ? (
          <Button onClick={() => openTaskTab(taskId)}>Open scoped task</Button>
        ) : failed ? (
          <>
            <Button loading={regrooming} onClick={() => void regroom()}>
              {regrooming ? "Re-grooming…" : "Re-groom"}
            </Button>
            <Button variant="secondary" onClick={() => dialogs.startScoping(item)}>
              Start scoping
            </Button>
          </>
        ) : (
          <>
            <Button disabled={inProgress} onClick={() => dialogs.startScoping(item)}>
              Start scoping
            </Button>
            {inProgress ? null : (
              <Button variant="secondary" loading={regrooming} onClick={() => void regroom()}>
                {regrooming ? "Re-grooming…" : "Re-groom"}
              </Button>
            )}
          </>
        )}
        <Button variant="ghost" onClick={() => dialogs.confirmDelete(item)}>
          Delete
        </Button>
      </footer>
      {dialogs.element}
    </aside>
  );
}

/** An item reference selects that item, a task reference opens its tab, an unknown one is plain text. */
function ReferenceLink({ reference }: { reference: Reference }) {
  if (reference.kind === "unknown") return <span className={styles.unknown}>{`${reference.id} (unknown)`}</span>;
  const follow = () => (reference.kind === "item" ? useBacklogStore.getState().setSelectedItem(reference.id) : openTaskTab(reference.id));
  return (
    <button type="button" className={styles.link} title={reference.id} onClick={follow}>
      {reference.name}
    </button>
  );
}

function ReferenceChip({ reference, onRemove }: { reference: Reference; onRemove: () => void }) {
  return (
    <span className={styles.chip} data-kind={reference.kind}>
      <ReferenceLink reference={reference} />
      <button type="button" className={styles.chipRemove} aria-label={`Remove dependency ${reference.name}`} onClick={onRemove}>
        <Icon name="close" size="sm" color="inherit" />
      </button>
    </span>
  );
}
