// The write path: the builder describes a task in plain words and starts it.
import { useRef, useState } from "react";
import { Button } from "../../ui/Button";
import { shownText } from "../../ui/fieldValue";
import { typingSettled } from "../../ui/typingSettled";
import styles from "./FirstTaskView.module.css";

export const WRITE_PLACEHOLDER =
  "Add a settings panel for notification preferences, with toggles for task updates, review approvals, and release events.";

export function WritePanel({ onWrite }: { onWrite: (text: string) => Promise<void> }) {
  const [text, setText] = useState("");
  const [submitting, setSubmitting] = useState(false);
  const field = useRef<HTMLTextAreaElement>(null);
  const trimmed = text.trim();

  const pressed = useRef(false);

  const submit = async () => {
    if (pressed.current) return;
    pressed.current = true;
    const arriving = typingSettled();
    if (arriving) await arriving;
    const typed = shownText(field, text).trim();
    if (typed === "") {
      pressed.current = false;
      return;
    }
    setSubmitting(true);
    try {
      await onWrite(typed);
      // On success the view gives way to the main one; staying busy keeps a second press
      // from creating the task twice meanwhile.
    } catch (error) {
      console.error("[first-task] write submit failed", error);
      pressed.current = false;
      setSubmitting(false);
    }
  };

  return (
    <div className={styles.panelBody}>
      <label className={styles.panelLabel} htmlFor="first-task-write">
        Describe your task
      </label>
      <p className={styles.hint}>
        Write what you want built in plain language. korvane turns it into a scoped task and opens it.
      </p>
      <textarea
        id="first-task-write"
        className={styles.textArea}
        rows={4}
        aria-label="Describe your task"
        placeholder={WRITE_PLACEHOLDER}
        ref={field}
        value={text}
        readOnly={submitting}
        onChange={(event) => setText(event.target.value)}
      />
      <div className={styles.actions}>
        <Button disabled={trimmed === ""} loading={submitting} onClick={() => void submit()}>
          Start my task
        </Button>
      </div>
    </div>
  );
}
