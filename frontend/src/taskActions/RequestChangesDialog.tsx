// Written feedback for an agent: "Request changes" on a stage, or a send-back from the pull-request queue.
import { useRef, useState } from "react";
import { displayError } from "../commands/errors";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { shownText } from "../ui/fieldValue";
import { useFocusAtEndAfterOpen } from "./dialogTiming";
import { useSingleSubmit } from "./useSingleSubmit";
import { DialogError } from "./DialogError";
import { isSubmitChord, submitHint } from "./formKeys";
import styles from "./dialogs.module.css";

export interface RequestChangesDialogProps {
  open: boolean;
  onClose: () => void;
  onSubmit: (feedback: string) => Promise<void> | void;
  taskTitle: string;
  stage: string;
  title?: string;
  submitLabel?: string;
  initialFeedback?: string;
  /** For a caller that keeps the text itself. */
  feedback?: string;
  onFeedbackChange?: (feedback: string) => void;
}

export function RequestChangesDialog(props: RequestChangesDialogProps) {
  const { open, onClose, title = "Request changes" } = props;
  return (
    <Dialog open={open} onClose={onClose} label={title}>
      <RequestChangesForm {...props} title={title} />
    </Dialog>
  );
}

function RequestChangesForm({
  onClose,
  onSubmit,
  taskTitle,
  stage,
  title,
  submitLabel = "Send feedback",
  initialFeedback = "",
  feedback,
  onFeedbackChange,
}: RequestChangesDialogProps) {
  const controlled = feedback !== undefined;
  const [own, setOwn] = useState(initialFeedback);
  const text = controlled ? feedback : own;
  const setText = (value: string) => (controlled ? onFeedbackChange?.(value) : setOwn(value));
  const [sending, submit] = useSingleSubmit();
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLTextAreaElement>(null);

  useFocusAtEndAfterOpen(field);

  const trimmed = text.trim();
  const send = () =>
    submit(async () => {
      const trimmed = shownText(field, text).trim();
      if (trimmed === "") return;
      setError(null);
      try {
        await onSubmit(trimmed);
      } catch (failure) {
        setError(displayError(failure));
        return;
      }
      onClose();
    });

  return (
    <div className={styles.form}>
      <h2 className={styles.heading}>{title}</h2>
      <p className={styles.subtitle}>
        {stage} · {taskTitle}
      </p>
      <label className={styles.label} htmlFor="request-changes-feedback">
        Feedback for the agent
      </label>
      <textarea
        id="request-changes-feedback"
        ref={field}
        className={styles.textarea}
        rows={6}
        placeholder="What should the agent change?"
        value={text}
        disabled={sending}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (!isSubmitChord(event)) return;
          event.preventDefault();
          void send();
        }}
      />
      <p className={styles.hint}>{submitHint("send")}</p>
      <DialogError message={error} />
      <div className={styles.actions}>
        <Button variant="ghost" onClick={onClose} disabled={sending}>
          Cancel
        </Button>
        <Button variant="primary" disabled={trimmed === "" || sending} onClick={() => void send()}>
          {sending ? "Sending..." : submitLabel}
        </Button>
      </div>
    </div>
  );
}
