// The inspect panel's fields of a groomed item: title, type, size, epic and module, labels,
// dependencies and a possible duplicate. Each one saves itself as the builder leaves it.
import type { BacklogItem } from "../stores/backlogStore";
import { Combobox } from "../ui/Combobox";
import { Icon } from "../ui/Icon";
import { SegmentedControl, type SegmentedOption } from "../ui/SegmentedControl";
import { dependencyToAdd } from "./backlogTable";
import { ChipInputField } from "./ChipInputField";
import { SIZE_OPTIONS, TYPE_OPTIONS, withEntry, withoutEntry, type InspectView } from "./inspectPanelModel";
import { ReferenceChip, ReferenceLink } from "./ReferenceLink";
import { saveItemChanges } from "./saveItemChanges";
import { useListEdits, useTextFieldEdit, type TextFieldEdit } from "./useInspectEdits";
import styles from "./BacklogInspectPanel.module.css";

const EPIC_MAX_CHARS = 40;
const MODULE_MAX_CHARS = 40;
const LABEL_MAX_CHARS = 32;

export interface InspectSuggestions {
  epicSuggestions: readonly string[];
  moduleSuggestions: readonly string[];
  labelSuggestions: readonly string[];
}

function TitleField({ edit }: { edit: TextFieldEdit }) {
  return (
    <label className={styles.field}>
      <span className={styles.label}>Title</span>
      <input
        className={styles.input}
        value={edit.value}
        onChange={(event) => edit.setValue(event.target.value)}
        onBlur={() => void edit.save()}
        onKeyDown={(event) => {
          if (event.key === "Enter") event.currentTarget.blur();
        }}
      />
    </label>
  );
}

function ChoiceField<T extends string>({
  title,
  label,
  options,
  value,
  onChange,
}: {
  title: string;
  label: string;
  options: readonly SegmentedOption<T>[];
  value: T;
  onChange: (value: T) => void;
}) {
  return (
    <div className={styles.field}>
      <span className={styles.label}>{title}</span>
      <SegmentedControl options={options} value={value} label={label} onChange={onChange} />
    </div>
  );
}

function TypeAndSize({ item, view }: { item: BacklogItem; view: InspectView }) {
  return (
    <>
      <ChoiceField
        title="Type"
        label="Item type"
        options={TYPE_OPTIONS}
        value={view.type}
        onChange={(value) => {
          if (value !== item.type) void saveItemChanges(item.id, { itemType: value });
        }}
      />
      <ChoiceField
        title="Size"
        label="Item size"
        options={SIZE_OPTIONS}
        value={view.size}
        onChange={(value) => {
          if (value !== view.size) void saveItemChanges(item.id, { size: value === "none" ? "" : value });
        }}
      />
    </>
  );
}

function SuggestedText({
  id,
  title,
  edit,
  suggestions,
  maxLength,
}: {
  id: string;
  title: string;
  edit: TextFieldEdit;
  suggestions: readonly string[];
  maxLength: number;
}) {
  return (
    <div className={styles.field}>
      <label className={styles.label} htmlFor={id}>
        {title}
      </label>
      <Combobox
        id={id}
        value={edit.value}
        suggestions={suggestions}
        placeholder="Unassigned"
        label={title}
        maxLength={maxLength}
        onChange={edit.setValue}
        onBlur={() => void edit.save()}
      />
    </div>
  );
}

function DuplicateField({ item, view }: { item: BacklogItem; view: InspectView }) {
  return (
    <div className={styles.field}>
      <span className={styles.label}>Possible duplicate</span>
      {view.duplicate ? (
        <span className={styles.duplicate}>
          <ReferenceLink reference={view.duplicate} />
          <button
            type="button"
            className={styles.link}
            onClick={() => void saveItemChanges(item.id, { duplicateOf: "" })}
          >
            Clear
          </button>
        </span>
      ) : (
        <span className={styles.muted}>— none —</span>
      )}
    </div>
  );
}

export function GroomedFields({
  item,
  view,
  suggestions,
}: {
  item: BacklogItem;
  view: InspectView;
  suggestions: InspectSuggestions;
}) {
  const title = useTextFieldEdit(item, "title", "required");
  const epic = useTextFieldEdit(item, "epic", "optional");
  const module = useTextFieldEdit(item, "module", "optional");
  const editList = useListEdits(item.id);

  const { labels, dependencies } = view;
  const removeLabel = (label: string) => editList("labels", withoutEntry(label));
  const removeDependency = (id: string) => editList("dependsOn", withoutEntry(id));

  return (
    <>
      {view.groomingError !== null ? (
        <p role="alert" className={styles.alert}>
          Grooming failed. {view.groomingError}
        </p>
      ) : null}
      <TitleField edit={title} />
      <TypeAndSize item={item} view={view} />
      <div className={styles.pair}>
        <SuggestedText
          id={`${item.id}-epic`}
          title="Epic"
          edit={epic}
          suggestions={suggestions.epicSuggestions}
          maxLength={EPIC_MAX_CHARS}
        />
        <SuggestedText
          id={`${item.id}-module`}
          title="Module"
          edit={module}
          suggestions={suggestions.moduleSuggestions}
          maxLength={MODULE_MAX_CHARS}
        />
      </div>
      <ChipInputField
        title="Labels"
        inputLabel="Add label"
        count={labels.length}
        chips={labels.map((label) => (
          <span key={label} className={styles.chip}>
            {label}
            <button
              type="button"
              className={styles.chipRemove}
              aria-label={`Remove label ${label}`}
              onClick={() => removeLabel(label)}
            >
              <Icon name="close" size="sm" color="inherit" />
            </button>
          </span>
        ))}
        suggestions={suggestions.labelSuggestions.filter((label) => !labels.includes(label))}
        emptyPlaceholder="add label…"
        maxLength={LABEL_MAX_CHARS}
        onAdd={(text) => {
          const label = text.trim();
          if (label !== "") editList("labels", withEntry(label));
        }}
        onRemoveLast={() => {
          const last = labels.at(-1);
          if (last !== undefined) removeLabel(last);
        }}
      />
      <ChipInputField
        title="Depends on"
        inputLabel="Add dependency"
        count={dependencies.length}
        chips={dependencies.map((reference) => (
          <ReferenceChip key={reference.id} reference={reference} onRemove={() => removeDependency(reference.id)} />
        ))}
        suggestions={view.dependencyChoices.map((choice) => choice.text)}
        emptyPlaceholder="add dependency…"
        onAdd={(text) => {
          const id = dependencyToAdd(text, item, view.dependencyChoices);
          if (id !== null) editList("dependsOn", withEntry(id));
        }}
        onRemoveLast={() => {
          const last = dependencies.at(-1);
          if (last !== undefined) removeDependency(last.id);
        }}
      />
      <DuplicateField item={item} view={view} />
    </>
  );
}
