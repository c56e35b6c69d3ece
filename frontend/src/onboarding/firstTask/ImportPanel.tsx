// The import path: the connected trackers, the pasted issue link and its import.
import { useState, type CSSProperties } from "react";
import { displayError } from "../../commands/errors";
import { Button } from "../../ui/Button";
import type { Tracker } from "../connectedTrackers";
import type { ImportInput } from "./firstTaskInputs";
import { importInputOf, ISSUE_PLACEHOLDER, issueFieldLine } from "./issueField";
import styles from "./FirstTaskView.module.css";

const NO_TRACKERS =
  "No trackers connected. Connect Linear, Jira, GitHub, or Sentry later in Settings — for now you can write your own task or let korvane suggest one.";
const WITH_TRACKERS = "Pick the tracker, then paste the issue URL. korvane fetches it and creates your task.";

export function ImportPanel({
  trackers,
  onImport,
}: {
  trackers: readonly Tracker[];
  onImport: (input: ImportInput) => Promise<void>;
}) {
  const [text, setText] = useState("");
  const [importing, setImporting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const input = importInputOf(text);
  const line = issueFieldLine(text, error);

  const submit = async () => {
    if (input === null || importing) return;
    setImporting(true);
    try {
      await onImport(input);
      // Success leaves the view; staying busy keeps the issue from being imported twice.
    } catch (failure) {
      setError(displayError(failure) || "The issue could not be imported");
      setImporting(false);
    }
  };

  return (
    <div className={styles.panelBody}>
      <span className={styles.panelLabel}>Import from a connected tracker</span>
      {trackers.length === 0 ? (
        <p className={styles.hint}>{NO_TRACKERS}</p>
      ) : (
        <>
          <p className={styles.hint}>{WITH_TRACKERS}</p>
          <ul className={styles.chips} aria-label="Connected trackers">
            {trackers.map((tracker) => (
              <li key={tracker.id} className={styles.chip}>
                <span
                  className={styles.dot}
                  style={{ "--tracker-dot": tracker.colour } as CSSProperties}
                  aria-hidden="true"
                />
                {tracker.label}
              </li>
            ))}
          </ul>
        </>
      )}
      <input
        className={styles.field}
        type="text"
        aria-label="Issue URL"
        aria-describedby="first-task-issue-line"
        aria-invalid={line.isError || undefined}
        placeholder={ISSUE_PLACEHOLDER}
        value={text}
        readOnly={importing}
        onChange={(event) => {
          setText(event.target.value);
          setError(null);
        }}
        onKeyDown={(event) => {
          if (event.key === "Enter") void submit();
        }}
      />
      <p
        id="first-task-issue-line"
        className={line.isError ? styles.error : styles.hint}
        role={line.isError ? "alert" : undefined}
      >
        {line.text}
      </p>
      <div className={styles.actions}>
        <Button disabled={input === null} loading={importing} onClick={() => void submit()}>
          Import task
        </Button>
      </div>
    </div>
  );
}
