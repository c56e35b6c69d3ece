// One proposed item: keep or dismiss it, and, kept and opened, edit it before it joins the backlog.
import { useId } from "react";
import { Combobox } from "../ui/Combobox";
import { ChipList } from "./ChipList";
import { FIELD_LIMIT, ITEM_SIZES, ITEM_TYPES, LABEL_LIMIT, isBlankKept, type ProposalDraft } from "./proposalModel";
import styles from "./ProposedWorkDialog.module.css";

export interface Suggestions {
  epics: string[];
  modules: string[];
  labels: string[];
}

export interface DraftCardProps {
  draft: ProposalDraft;
  failed: boolean;
  saving: boolean;
  suggestions: Suggestions;
  dependencyLabel: (id: string) => string;
  onChange: (changes: Partial<ProposalDraft>) => void;
}

export function DraftCard({ draft, failed, saving, suggestions, dependencyLabel, onChange }: DraftCardProps) {
  const id = useId();
  const name = draft.title.trim() || "Untitled item";
  const open = draft.keep && draft.expanded;
  const field = (suffix: string) => `${id}-${suffix}`;
  return (
    <section
      className={styles.card}
      role="group"
      aria-label={name}
      data-keep={draft.keep}
      data-failed={failed || undefined}
    >
      <div className={styles.cardHeader}>
        {draft.keep ? (
          <button
            type="button"
            className={styles.expand}
            aria-label={open ? "Collapse item" : "Expand item"}
            aria-expanded={open}
            onClick={() => onChange({ expanded: !draft.expanded })}
          >
            {open ? "▾" : "▸"}
          </button>
        ) : null}
        <span className={styles.cardTitle}>{name}</span>
        <button
          type="button"
          className={styles.keepPill}
          data-keep={draft.keep}
          data-word={draft.keep ? "Keep" : "Dismissed"}
          aria-label={draft.keep ? "Dismiss this item" : "Keep this item"}
          disabled={saving}
          onClick={() => onChange({ keep: !draft.keep })}
        >
          {/* The pill shows the state, drawn by its style; its name says what a press does. */}
        </button>
      </div>
      {failed ? <p className={styles.failed}>Creating this item failed. Try saving again.</p> : null}
      {open ? (
        <div className={styles.fields}>
          <label className={styles.label} htmlFor={field("title")}>
            Title
          </label>
          <input
            id={field("title")}
            className={styles.input}
            value={draft.title}
            aria-invalid={isBlankKept(draft) || undefined}
            onChange={(event) => onChange({ title: event.target.value })}
          />
          {isBlankKept(draft) ? (
            <p role="alert" className={styles.alert}>
              A title is required to keep this item.
            </p>
          ) : null}
          <div className={styles.row}>
            <label className={styles.label}>
              Type
              <select
                className={styles.input}
                aria-label="Item type"
                value={draft.type}
                onChange={(event) => onChange({ type: event.target.value })}
              >
                {ITEM_TYPES.map((choice) => (
                  <option key={choice.value} value={choice.value}>
                    {choice.label}
                  </option>
                ))}
              </select>
            </label>
            <label className={styles.label}>
              Size
              <select
                className={styles.input}
                aria-label="Item size"
                value={draft.size}
                onChange={(event) => onChange({ size: event.target.value })}
              >
                {ITEM_SIZES.map((choice) => (
                  <option key={choice.value} value={choice.value}>
                    {choice.label}
                  </option>
                ))}
              </select>
            </label>
          </div>
          <div className={styles.row}>
            <div className={styles.label}>
              Epic
              <Combobox
                label="Epic"
                value={draft.epic}
                placeholder="Unassigned"
                maxLength={FIELD_LIMIT}
                suggestions={suggestions.epics}
                onChange={(epic) => onChange({ epic })}
              />
            </div>
            <div className={styles.label}>
              Module
              <Combobox
                label="Module"
                value={draft.module}
                placeholder="Unassigned"
                maxLength={FIELD_LIMIT}
                suggestions={suggestions.modules}
                onChange={(module) => onChange({ module })}
              />
            </div>
          </div>
          <div className={styles.label}>
            Labels
            <ChipList
              chips={draft.labels.map((label) => ({ value: label, label }))}
              removeName={(label) => `Remove label ${label}`}
              onRemove={(label) => onChange({ labels: draft.labels.filter((entry) => entry !== label) })}
              adder={{
                name: "Add label",
                suggestions: suggestions.labels,
                maxLength: LABEL_LIMIT,
                onAdd: (label) => onChange({ labels: [...draft.labels, label] }),
              }}
            />
          </div>
          {draft.dependsOn.length > 0 ? (
            <div className={styles.label}>
              Depends on
              <ChipList
                chips={draft.dependsOn.map((dependency) => ({ value: dependency, label: dependencyLabel(dependency) }))}
                removeName={(label) => `Remove dependency ${label}`}
                onRemove={(dependency) =>
                  onChange({ dependsOn: draft.dependsOn.filter((entry) => entry !== dependency) })
                }
              />
            </div>
          ) : null}
          <label className={styles.label} htmlFor={field("description")}>
            Description
          </label>
          <textarea
            id={field("description")}
            className={styles.input}
            rows={3}
            value={draft.description}
            onChange={(event) => onChange({ description: event.target.value })}
          />
          {draft.reason.trim() ? (
            <p className={styles.why}>
              <span className={styles.whyLabel}>why (from agent):</span> {draft.reason}
            </p>
          ) : null}
        </div>
      ) : null}
    </section>
  );
}
