// The side panel of one memory entry: its summary, importance and content edited
// in place, its facts, and the ways to archive it or replace it with a successor.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { errorText } from "../commands/errors";
import { useMemoryStore } from "../stores/memoryStore";
import { addToast } from "../stores/toastStore";
import { Badge } from "../ui/Badge";
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { useSingleSubmit } from "../taskActions/useSingleSubmit";
import { SourceTask } from "./MemoryEntryTable";
import { ageText, feedbackTotal, hasFeedback, type MemoryEntry } from "../models/memoryModel";
import styles from "./MemoryInspectPanel.module.css";

const COMMIT_KEYS = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown"]);

const toastFailure = (error: unknown) => addToast(errorText(error) ?? "Saving failed", "error");

function CloseButton({ onClose }: { onClose: () => void }) {
  return (
    <button type="button" className={styles.close} aria-label="Close inspect panel" onClick={onClose}>
      <Icon name="close" size="sm" />
    </button>
  );
}

function ImportanceSlider({
  label,
  value,
  disabled,
  onChange,
  onCommit,
}: {
  label: string;
  value: number;
  disabled?: boolean;
  onChange: (value: number) => void;
  onCommit?: () => void;
}) {
  return (
    <input
      type="range"
      className={styles.slider}
      min={0}
      max={1}
      step={0.05}
      value={value}
      disabled={disabled}
      aria-label={label}
      onChange={(event) => onChange(Number(event.target.value))}
      onMouseUp={onCommit}
      onTouchEnd={onCommit}
      onKeyUp={(event) => {
        if (COMMIT_KEYS.has(event.key)) onCommit?.();
      }}
    />
  );
}

function InspectFields({ entry, onSupersede }: { entry: MemoryEntry; onSupersede: () => void }) {
  const [summary, setSummary] = useState(entry.summary);
  const [content, setContent] = useState(entry.content);
  const [importance, setImportance] = useState(entry.importance);
  // The buffers follow the stored entry whenever it changes underneath.
  // Each buffer follows only its own stored value, so a save answering for one field leaves what
  // is being typed into another.
  useEffect(() => setSummary(entry.summary), [entry.id, entry.summary]);
  useEffect(() => setContent(entry.content), [entry.id, entry.content]);
  useEffect(() => setImportance(entry.importance), [entry.id, entry.importance]);
  // A second Archive press while the first runs would fail on the archived entry.
  const [archiving, archiveOnce] = useSingleSubmit();
  const archive = () =>
    void archiveOnce(() =>
      useMemoryStore
        .getState()
        .archiveEntry(entry.id)
        .then(() => addToast("Entry archived", "success"), toastFailure),
    );

  const readOnly = entry.archived;
  const commitText = (field: "summary" | "content", draft: string, restore: () => void) => {
    const trimmed = draft.trim();
    if (trimmed === "" || trimmed === entry[field]) {
      restore();
      return;
    }
    void useMemoryStore
      .getState()
      .updateEntry({ id: entry.id, [field]: trimmed })
      .catch((error) => {
        restore();
        toastFailure(error);
      });
  };
  const commitSummary = () => commitText("summary", summary, () => setSummary(entry.summary));
  const commitContent = () => commitText("content", content, () => setContent(entry.content));
  const commitImportance = () => {
    if (importance === entry.importance) return;
    void useMemoryStore
      .getState()
      .updateEntry({ id: entry.id, importance })
      .catch((error) => {
        setImportance(entry.importance);
        toastFailure(error);
      });
  };
  const onSummaryKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      commitSummary();
    }
  };
  const total = feedbackTotal(entry);
  const lastUsed = ageText(entry.lastUsedAt);

  return (
    <div className={styles.fields}>
      <label className={styles.field}>
        <span className={styles.label}>Summary</span>
        <input
          className={styles.input}
          value={summary}
          disabled={readOnly}
          onChange={(event) => setSummary(event.target.value)}
          onBlur={commitSummary}
          onKeyDown={onSummaryKey}
        />
      </label>
      <div className={styles.pair}>
        <div className={styles.field}>
          <span className={styles.label}>Category</span>
          <span>
            <Badge>{entry.categoryLabel || entry.category}</Badge>
          </span>
        </div>
        <div className={styles.field}>
          <span className={styles.label}>File</span>
          <span className={styles.mono}>{entry.file}</span>
        </div>
      </div>
      <div className={styles.field}>
        <span className={styles.label}>Importance · {importance.toFixed(2)}</span>
        <ImportanceSlider
          label="Importance"
          value={importance}
          disabled={readOnly}
          onChange={setImportance}
          onCommit={commitImportance}
        />
      </div>
      <div className={styles.field}>
        <span className={styles.label}>Source task</span>
        <span>
          <SourceTask taskId={entry.sourceTaskId} />
        </span>
      </div>
      <dl className={styles.facts}>
        <dt>Created</dt>
        <dd className={styles.mono}>{ageText(entry.createdAt) ?? ""}</dd>
        <dt>Updated</dt>
        <dd className={styles.mono}>{ageText(entry.updatedAt) ?? ""}</dd>
        <dt>Last used</dt>
        <dd className={styles.mono}>
          {lastUsed ?? "—"} ({entry.useCount ?? 0}x)
        </dd>
      </dl>
      <div className={styles.field}>
        <span className={styles.label}>Usefulness</span>
        {hasFeedback(entry) ? (
          <div className={styles.usefulness}>
            <span>{entry.helpfulCount ?? 0} helpful</span>
            <span>{entry.noiseCount ?? 0} noise</span>
            <span>{entry.misleadingCount ?? 0} misleading</span>
            <span>
              {Math.round(((entry.helpfulCount ?? 0) / total) * 100)}% helpful ({entry.helpfulCount ?? 0}/{total}{" "}
              feedback)
            </span>
          </div>
        ) : (
          <span className={styles.muted}>No feedback yet</span>
        )}
      </div>
      {entry.supersededBy ? <p className={styles.note}>Replaced by a successor entry ({entry.supersededBy}).</p> : null}
      {entry.supersedes ? <p className={styles.note}>Supersedes earlier entry ({entry.supersedes}).</p> : null}
      <label className={styles.field}>
        <span className={styles.label}>Content</span>
        <textarea
          className={styles.textarea}
          spellCheck={false}
          value={content}
          disabled={readOnly}
          rows={8}
          onChange={(event) => setContent(event.target.value)}
          onBlur={commitContent}
        />
      </label>
      {readOnly ? (
        <p className={styles.notice}>
          This entry is archived. It stays on record for audit but is excluded from agent injection and the default
          list.
        </p>
      ) : (
        <div className={styles.actions}>
          <Button variant="secondary" size="sm" disabled={archiving} onClick={onSupersede}>
            Supersede
          </Button>
          <Button variant="danger" size="sm" loading={archiving} onClick={archive}>
            Archive
          </Button>
        </div>
      )}
    </div>
  );
}

function SupersedeForm({ entry, onDone, onClose }: { entry: MemoryEntry; onDone: () => void; onClose: () => void }) {
  const [summary, setSummary] = useState(entry.summary);
  const [content, setContent] = useState(entry.content);
  const [importance, setImportance] = useState(entry.importance);
  const [busy, setBusy] = useState(false);
  const first = useRef<HTMLInputElement>(null);
  useEffect(() => first.current?.focus(), []);

  const submit = async () => {
    if (busy) return;
    const nextSummary = summary.trim();
    const nextContent = content.trim();
    if (nextSummary === "" || nextContent === "") {
      addToast("Successor summary and content are required.", "error");
      return;
    }
    setBusy(true);
    try {
      await useMemoryStore
        .getState()
        .supersedeEntry({ oldId: entry.id, summary: nextSummary, content: nextContent, importance });
      addToast("Successor created; original archived.", "success");
      onDone();
    } catch (error) {
      toastFailure(error);
      setBusy(false);
    }
  };

  return (
    <aside className={styles.panel} aria-label="Supersede memory entry" data-testid="memory-supersede-form">
      <header className={styles.header}>
        <h2 className={styles.heading}>Replace this entry</h2>
        <CloseButton onClose={onClose} />
      </header>
      <div className={styles.fields}>
        <div className={styles.field}>
          <span className={styles.label}>Current</span>
          <span className={styles.current}>{entry.summary}</span>
        </div>
        <label className={styles.field}>
          <span className={styles.label}>Successor summary</span>
          <input
            ref={first}
            className={styles.input}
            value={summary}
            disabled={busy}
            onChange={(event) => setSummary(event.target.value)}
          />
        </label>
        <label className={styles.field}>
          <span className={styles.label}>Successor content</span>
          <textarea
            className={styles.textarea}
            spellCheck={false}
            rows={8}
            value={content}
            disabled={busy}
            onChange={(event) => setContent(event.target.value)}
          />
        </label>
        <div className={styles.field}>
          <span className={styles.label}>Importance · {importance.toFixed(2)}</span>
          <ImportanceSlider label="Successor importance" value={importance} disabled={busy} onChange={setImportance} />
        </div>
        <div className={styles.actions}>
          <Button variant="ghost" size="sm" disabled={busy} onClick={onDone}>
            Cancel
          </Button>
          <Button variant="primary" size="sm" disabled={busy} onClick={() => void submit()}>
            {busy ? "Creating…" : "Create successor"}
          </Button>
        </div>
      </div>
    </aside>
  );
}

export function MemoryInspectPanel({ entry }: { entry: MemoryEntry }) {
  const [superseding, setSuperseding] = useState(false);
  useEffect(() => setSuperseding(false), [entry.id]);
  const close = () => useMemoryStore.getState().selectEntry(null);
  if (superseding) return <SupersedeForm entry={entry} onDone={() => setSuperseding(false)} onClose={close} />;
  return (
    <aside className={styles.panel} aria-label="Inspect memory entry" data-testid="memory-inspect-panel">
      <header className={styles.header}>
        <h2 className={styles.heading}>Inspect</h2>
        <CloseButton onClose={close} />
      </header>
      <InspectFields entry={entry} onSupersede={() => setSuperseding(true)} />
    </aside>
  );
}
