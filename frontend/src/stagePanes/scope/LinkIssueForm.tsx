// The form that links an external issue to the task; a failure stays on the form with its message.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { linkIssue } from "../../commands/api/tasks";
import { displayError } from "../../commands/errors";
import { FOCUS_DELAY_MS } from "../../taskActions/dialogTiming";
import { Button } from "../../ui/Button";
import { Input } from "../../ui/Input";
import { ISSUE_SYSTEMS } from "./linkedIssues";
import styles from "./LinkedIssues.module.css";

export interface LinkIssueFormProps {
  taskId: string;
  onCancel: () => void;
  onLinked: () => void;
}

const orNull = (text: string): string | null => (text.trim() === "" ? null : text.trim());

export function LinkIssueForm({ taskId, onCancel, onLinked }: LinkIssueFormProps) {
  const [system, setSystem] = useState(ISSUE_SYSTEMS[0].value);
  const [issueId, setIssueId] = useState("");
  const [url, setUrl] = useState("");
  const [title, setTitle] = useState("");
  const [idError, setIdError] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const first = useRef<HTMLSelectElement>(null);

  useEffect(() => {
    const timer = setTimeout(() => first.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (sending) return;
    if (issueId.trim() === "") {
      setIdError("Issue ID is required");
      return;
    }
    setSending(true);
    setFailure(null);
    try {
      await linkIssue({ id: taskId, system, issueId: issueId.trim(), url: orNull(url), title: orNull(title) });
      onLinked();
    } catch (error) {
      setFailure(displayError(error));
    } finally {
      setSending(false);
    }
  };

  return (
    <form className={styles.form} onSubmit={(event) => void submit(event)} noValidate>
      <h3 className={styles.formHeading}>Link external issue</h3>
      <label className={styles.selectField}>
        <span>System</span>
        <select ref={first} value={system} onChange={(event) => setSystem(event.target.value)}>
          {ISSUE_SYSTEMS.map((known) => (
            <option key={known.value} value={known.value}>
              {known.label}
            </option>
          ))}
        </select>
      </label>
      <Input
        id="link-issue-id"
        label="Issue ID"
        placeholder="KOR-144"
        value={issueId}
        error={idError}
        onChange={(event) => {
          setIssueId(event.target.value);
          setIdError(null);
        }}
      />
      <Input
        id="link-issue-url"
        label="URL (optional)"
        placeholder="https://..."
        value={url}
        onChange={(event) => setUrl(event.target.value)}
      />
      <Input
        id="link-issue-title"
        label="Title (optional)"
        placeholder="Issue title"
        value={title}
        onChange={(event) => setTitle(event.target.value)}
      />
      {failure ? (
        <p role="alert" className={styles.failure}>
          {failure}
        </p>
      ) : null}
      <div className={styles.formActions}>
        <Button type="button" size="sm" variant="ghost" onClick={onCancel}>
          Cancel
        </Button>
        <Button type="submit" size="sm" variant="primary" disabled={sending}>
          {sending ? "Linking..." : "Link Issue"}
        </Button>
      </div>
    </form>
  );
}
