// The text of a new task (with its pasted screenshots) and the issue field of an import.
import { forwardRef, type ClipboardEvent } from "react";
import { growToContent, submitHint } from "../taskActions/formKeys";
import { Input } from "../ui/Input";
import { ISSUE_SYSTEM_NAMES, parseIssueReference } from "./issueReference";
import { firstImageItem, pastedImage, type PastedImage } from "./pastedImages";
import form from "../taskActions/dialogs.module.css";
import { cx } from "../ui/classNames";
import styles from "./NewTaskDialog.module.css";

export interface TaskTextProps {
  text: string;
  onText: (text: string) => void;
  /** The start-scoping use names a title in one row and takes no images. */
  scoping: boolean;
  images: readonly PastedImage[];
  onImage: (image: PastedImage) => void;
  onRemoveImage: (id: string) => void;
  readOnly: boolean;
}

export const TaskTextField = forwardRef<HTMLTextAreaElement, TaskTextProps>(function TaskTextField(props, ref) {
  const { text, onText, scoping, images, onImage, onRemoveImage, readOnly } = props;
  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    if (scoping) return;
    const item = firstImageItem(event.clipboardData?.items);
    if (!item) return;
    event.preventDefault();
    pastedImage(item).then(
      (image) => image && onImage(image),
      (error) => console.error("[NewTaskDialog] a pasted image could not be read", error),
    );
  };
  const name = scoping ? "Task title" : "What do you want to build?";
  return (
    <div className={form.field}>
      <textarea
        ref={ref}
        className={cx(form.textarea, styles.growing)}
        rows={scoping ? 1 : 3}
        aria-label={name}
        placeholder="What do you want to build?"
        value={text}
        readOnly={readOnly}
        onChange={(event) => {
          onText(event.target.value);
          growToContent(event.target);
        }}
        onPaste={onPaste}
      />
      {images.length > 0 ? (
        <ul className={styles.images} aria-label="Pasted images">
          {images.map((image) => (
            <li key={image.id} className={styles.thumbnail}>
              <img src={image.dataUrl} alt={image.filename} />
              <button
                type="button"
                className={styles.removeImage}
                aria-label={`Remove ${image.filename}`}
                onClick={() => onRemoveImage(image.id)}
              >
                ×
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      <p className={form.hint}>{submitHint(scoping ? "start scoping" : "create")}</p>
    </div>
  );
});

export interface IssueFieldProps {
  value: string;
  onValue: (text: string) => void;
  error: string | null;
  readOnly: boolean;
}

export const IssueField = forwardRef<HTMLInputElement, IssueFieldProps>(function IssueField(
  { value, onValue, error, readOnly },
  ref,
) {
  const reference = parseIssueReference(value);
  const hintId = "new-task-issue-hint";
  return (
    <div className={form.field}>
      <Input
        ref={ref}
        id="new-task-issue"
        label="Issue URL or ID"
        placeholder="Paste a URL or issue ID"
        value={value}
        readOnly={readOnly}
        error={error}
        aria-describedby={hintId}
        onChange={(event) => onValue(event.target.value)}
      />
      <p id={hintId} className={cx(form.hint, styles.liveHint)} aria-live="polite">
        {reference && !error ? `${ISSUE_SYSTEM_NAMES[reference.system]} issue detected -- ${reference.id}` : ""}
      </p>
    </div>
  );
});
