// The one dialog that turns an intention into a task: written in free text, imported from an
// issue tracker, or promoted from a backlog item straight into scoping.
import { useRef, useState, type KeyboardEvent } from "react";
import { displayError } from "../commands/errors";
import type { BacklogItem } from "../stores/backlogStore";
import { useFocusAsShown } from "../taskActions/dialogTiming";
import { DialogError } from "../taskActions/DialogError";
import { isSubmitChord } from "../taskActions/formKeys";
import { useSingleSubmit } from "../taskActions/useSingleSubmit";
import type { TaskRecord } from "../tasks/types";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { shownText } from "../ui/fieldValue";
import { SegmentedControl } from "../ui/SegmentedControl";
import { CreationOptionsFields } from "./CreationOptionsFields";
import { seedComplexity, seedTaskType, type TaskType } from "./creationOptions";
import { bindToOpenProject } from "../stores/projectBinding";
import { createNewTask, importIssue, openCreatedTask, promoteToTask } from "./creationFlows";
import { IssueField, TaskTextField } from "./NewTaskFields";
import type { PastedImage } from "./pastedImages";
import { SCOPING_NOTE, ScopingContext } from "./ScopingContext";
import { useTaskCreationOptions, type TaskCreationOptions } from "./useTaskCreationOptions";
import form from "../taskActions/dialogs.module.css";
import styles from "./NewTaskDialog.module.css";

export interface NewTaskDialogProps {
  open: boolean;
  onClose: () => void;
  defaultType?: TaskType;
  /** Given, the dialog promotes this item and starts its scoping. */
  backlogItem?: BacklogItem | null;
  /** After the task exists and its tab is open, with the dialog closed. */
  onCreated?: (task: TaskRecord) => void;
}

type Mode = "new" | "import";

const MODES: readonly { value: Mode; label: string }[] = [
  { value: "new", label: "New" },
  { value: "import", label: "Import" },
];

export function NewTaskDialog({ open, onClose, defaultType, backlogItem = null, onCreated }: NewTaskDialogProps) {
  const seedType = seedTaskType(backlogItem?.type, defaultType);
  // The options outlive one opening, so a branch list loaded before is shown until reloaded.
  const options = useTaskCreationOptions(open, seedType, seedComplexity(backlogItem?.size));
  if (!open) return null;
  return <OpenNewTaskDialog options={options} onClose={onClose} backlogItem={backlogItem} onCreated={onCreated} />;
}

interface OpenProps {
  options: TaskCreationOptions;
  onClose: () => void;
  backlogItem: BacklogItem | null;
  onCreated?: (task: TaskRecord) => void;
}

function OpenNewTaskDialog({ options, onClose, backlogItem, onCreated }: OpenProps) {
  const scoping = backlogItem !== null;
  const [mode, setMode] = useState<Mode>("new");
  const [text, setText] = useState(() => (typeof backlogItem?.title === "string" ? backlogItem.title : ""));
  const [importText, setImportText] = useState("");
  const [importError, setImportError] = useState<string | null>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const [images, setImages] = useState<PastedImage[]>([]);
  const [running, submit] = useSingleSubmit();
  const textArea = useRef<HTMLTextAreaElement>(null);
  const issueField = useRef<HTMLInputElement>(null);
  const importing = mode === "import" && !scoping;

  useFocusAsShown(() => (importing ? issueField.current : textArea.current)?.focus(), [importing]);

  const ending = {
    applyTaskOptions: options.applyTaskOptions,
    onDone: (task: TaskRecord) => {
      onClose();
      onCreated?.(task);
    },
    onLeft: onClose,
  };

  const create = () =>
    submit(async () => {
      const typed = shownText(textArea, text);
      if (typed.trim() === "") return;
      const branch = options.validateBaseBranch();
      if (!branch.ok) return;
      setFormError(null);
      const madeIn = bindToOpenProject();
      let task: TaskRecord;
      try {
        task = backlogItem
          ? await promoteToTask(
              { item: backlogItem, text: typed, taskType: options.taskType, baseBranchOverride: branch.override },
              madeIn,
            )
          : await createNewTask({
              text: typed,
              taskType: options.taskType,
              images: images.map((image) => image.dataUrl),
              baseBranchOverride: branch.override,
            });
      } catch (failure) {
        // Everything typed stays, so the builder can mend the cause and press Create again.
        setFormError(displayError(failure).trim() || "The task could not be created.");
        return;
      }
      await openCreatedTask(task, ending, madeIn, scoping ? `Promoted to ${task.id}` : undefined);
    });

  const runImport = () =>
    submit(async () => {
      const typedImport = shownText(issueField, importText);
      if (typedImport.trim() === "") return;
      const branch = options.validateBaseBranch();
      if (!branch.ok) return;
      const madeIn = bindToOpenProject();
      let task: TaskRecord;
      try {
        task = await importIssue({
          input: typedImport,
          taskType: options.taskType,
          baseBranchOverride: branch.override,
        });
      } catch (failure) {
        setImportError(displayError(failure).trim() || "The issue could not be imported.");
        return;
      }
      await openCreatedTask(task, ending, madeIn);
    });

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.nativeEvent.isComposing) return;
    if (importing ? event.key === "Enter" && !event.shiftKey && !event.altKey : isSubmitChord(event)) {
      event.preventDefault();
      void (importing ? runImport() : create());
    }
  };

  const heading = scoping ? "Start scoping" : "Create task";
  const ready = importing ? importText.trim() !== "" : text.trim() !== "";
  const primaryLabel = importing ? (running ? "Importing..." : "Import") : running ? "Creating..." : "Create";

  return (
    <Dialog
      open
      onClose={onClose}
      label={heading}
      size={options.advancedOpen ? "wide" : "default"}
      dismissible={!running}
    >
      <div className={styles.form}>
        {/* The footer's own buttons keep their Enter; the submit keys work in the fields and options. */}
        <div className={styles.body} onKeyDown={onKeyDown}>
          <h2 className={form.heading}>{heading}</h2>
          {scoping ? (
            <p className={form.subtitle}>{SCOPING_NOTE}</p>
          ) : (
            <SegmentedControl options={MODES} value={mode} role="tablist" label="Creation mode" onChange={setMode} />
          )}
          {importing ? (
            <IssueField
              ref={issueField}
              value={importText}
              readOnly={running}
              error={importError}
              onValue={(value) => {
                setImportText(value);
                setImportError(null);
              }}
            />
          ) : (
            <TaskTextField
              ref={textArea}
              text={text}
              onText={setText}
              scoping={scoping}
              images={images}
              onImage={(image) => setImages((list) => [...list, image])}
              onRemoveImage={(id) => setImages((list) => list.filter((image) => image.id !== id))}
              readOnly={running}
            />
          )}
          <CreationOptionsFields options={options} />
          {scoping ? <ScopingContext item={backlogItem} /> : null}
          {importing ? null : <DialogError message={formError} />}
        </div>
        <div className={form.actions}>
          <Button variant="ghost" onClick={onClose} disabled={running}>
            Cancel
          </Button>
          <Button
            variant="primary"
            disabled={!ready || running}
            onClick={() => void (importing ? runImport() : create())}
          >
            {primaryLabel}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
