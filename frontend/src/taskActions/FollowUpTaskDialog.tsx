// A follow-up of a finished task: a new task that names its parent, started at scope.
import { useRef, useState } from "react";
import { createFollowupTask } from "../commands/api/tasks";
import { displayError } from "../commands/errors";
import { startStageAgentWithToast } from "../sessions/stageAgents";
import { useAppStore } from "../stores/appStore";
import { bindToOpenProject } from "../stores/projectBinding";
import { toTaskSummary, useTaskStore } from "../stores/taskStore";
import type { TaskRecord } from "../tasks/types";
import { Badge } from "../ui/Badge";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { shownText } from "../ui/fieldValue";
import { Input } from "../ui/Input";
import { SegmentedControl } from "../ui/SegmentedControl";
import { useFocusAfterOpen } from "./dialogTiming";
import { growToContent, isSubmitChord, submitHint } from "./formKeys";
import { useSingleSubmit } from "./useSingleSubmit";
import { DialogError } from "./DialogError";
import styles from "./dialogs.module.css";

export interface FollowUpTaskDialogProps {
  open: boolean;
  onClose: () => void;
  parentTaskId: string;
  parentTitle: string;
}

type Priority = "low" | "normal" | "high";

const PRIORITIES: readonly { value: Priority; label: string }[] = [
  { value: "low", label: "Low" },
  { value: "normal", label: "Normal" },
  { value: "high", label: "High" },
];

export function FollowUpTaskDialog(props: FollowUpTaskDialogProps) {
  return (
    <Dialog open={props.open} onClose={props.onClose} label="Create follow-up task">
      <FollowUpForm {...props} />
    </Dialog>
  );
}

function FollowUpForm({ onClose, parentTaskId, parentTitle }: FollowUpTaskDialogProps) {
  const [title, setTitle] = useState(`Follow-up: ${parentTitle}`);
  const [brief, setBrief] = useState("");
  const [priority, setPriority] = useState<Priority>("normal");
  const [error, setError] = useState<string | null>(null);
  const [running, submit] = useSingleSubmit();
  const briefField = useRef<HTMLTextAreaElement>(null);
  const titleField = useRef<HTMLInputElement>(null);

  useFocusAfterOpen(briefField);

  const ready = title.trim() !== "" && brief.trim() !== "";
  const create = () =>
    submit(async () => {
      const shownTitle = shownText(titleField, title).trim();
      const shownBrief = shownText(briefField, brief).trim();
      if (shownTitle === "" || shownBrief === "") return;
      setError(null);
      const madeIn = bindToOpenProject();
      let task: TaskRecord;
      try {
        task = (await createFollowupTask({
          parentTaskId,
          title: shownTitle,
          initialContext: shownBrief,
          priority,
        })) as TaskRecord;
      } catch (failure) {
        setError(displayError(failure).trim());
        return;
      }
      if (!madeIn.holds()) {
        madeIn.noteLeftBehind(`Follow-up task ${task.id} "${task.title}" was created`);
        return onClose();
      }
      useTaskStore.getState().setTask(toTaskSummary(task));
      useAppStore.getState().openTab({ id: task.id, title: task.title, type: "task" });
      onClose();
      await startStageAgentWithToast(task.id, "scope");
    });

  return (
    <div
      className={styles.form}
      onKeyDown={(event) => {
        if (!isSubmitChord(event)) return;
        event.preventDefault();
        void create();
      }}
    >
      <h2 className={styles.heading}>Create follow-up task</h2>
      <p className={styles.lineage}>
        Follows from <Badge>{parentTitle}</Badge>
      </p>
      <Input
        ref={titleField}
        label="Title"
        placeholder="Follow-up title"
        value={title}
        onChange={(event) => setTitle(event.target.value)}
      />
      <div className={styles.field}>
        <label className={styles.label} htmlFor="follow-up-brief">
          Story Brief
        </label>
        <textarea
          id="follow-up-brief"
          ref={briefField}
          className={styles.textarea}
          rows={4}
          placeholder="What needs to happen in this follow-up?"
          value={brief}
          onChange={(event) => {
            setBrief(event.target.value);
            growToContent(event.target);
          }}
        />
        <p className={styles.hint}>{submitHint("create")}</p>
      </div>
      <div className={styles.field}>
        <span className={styles.label}>Priority</span>
        <SegmentedControl options={PRIORITIES} value={priority} label="Priority" onChange={setPriority} />
      </div>
      <DialogError message={error} />
      <div className={styles.actions}>
        <Button variant="ghost" onClick={onClose} disabled={running}>
          Cancel
        </Button>
        <Button variant="primary" disabled={!ready || running} onClick={() => void create()}>
          {running ? "Creating..." : "Create"}
        </Button>
      </div>
    </div>
  );
}
