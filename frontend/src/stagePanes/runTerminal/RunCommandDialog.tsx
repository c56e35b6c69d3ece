// The dialog that sets the project's run command, or confirms one new to this machine, and runs it.
import { useRef, useState } from "react";
import { useRunTerminalStore, type RunCommandRequest } from "../../stores/runTerminalStore";
import { useFocusAtEndAfterOpen } from "../../taskActions/dialogTiming";
import { DialogError } from "../../taskActions/DialogError";
import { useSingleSubmit } from "../../taskActions/useSingleSubmit";
import { Button } from "../../ui/Button";
import { Dialog } from "../../ui/Dialog";
import { RUN_COMMAND_PLACEHOLDER, rememberConfirmedRunCommand, saveRunCommand } from "./runCommand";
import { launchRun, runStartFailureText } from "./runFlows";
import styles from "../../taskActions/dialogs.module.css";

export const FIRST_RUN_INTRO =
  "korvane hasn't captured how this project runs yet. Confirm or edit the command used to start it.";
export const CHANGED_RUN_INTRO =
  "This project's run command is new on this machine or was changed in the shared configuration. Check it before it runs.";
export const SAVED_HELP = "Runs in this task's worktree. Saved for next time.";
export const UNSAVED_HELP = "Runs in this task's worktree. Not saved: korvane asks again next time.";

export function RunCommandDialog({ taskId, active }: { taskId: string; active: boolean }) {
  const request = useRunTerminalStore((state) => (state.dialog?.taskId === taskId ? state.dialog : null));
  const close = () => useRunTerminalStore.getState().closeDialog();
  const open = request !== null && active;
  return (
    <Dialog open={open} onClose={close} label="Set run command">
      {/* Keyed by the request, so that each opening starts from its own suggestion. */}
      {open ? (
        <RunCommandForm key={`${request.suggestion}:${String(request.confirming)}`} request={request} onClose={close} />
      ) : null}
    </Dialog>
  );
}

function RunCommandForm({ request, onClose }: { request: RunCommandRequest; onClose: () => void }) {
  const [command, setCommand] = useState(request.suggestion);
  const [error, setError] = useState<string | null>(null);
  // Once saving has failed, the next press runs the command without trying to store it again.
  const [unsaved, setUnsaved] = useState(false);
  const [busy, submit] = useSingleSubmit();
  const alive = useRunTerminalStore((state) => state.terminals[request.taskId]?.alive ?? false);
  const field = useRef<HTMLInputElement>(null);

  useFocusAtEndAfterOpen(field);

  const trimmed = command.trim();
  const canSubmit = trimmed !== "" && !busy && !alive;
  const run = () =>
    submit(async () => {
      if (trimmed === "" || alive) return;
      setError(null);
      if (!unsaved) {
        const saved = await saveRunCommand(trimmed);
        if (!saved.saved) {
          setUnsaved(true);
          setError(`Couldn't save the run command: ${saved.error}. Press "Run once" to run it without saving.`);
          return;
        }
        rememberConfirmedRunCommand(trimmed);
      }
      try {
        await launchRun(request.taskId, trimmed);
      } catch (failure) {
        setError(runStartFailureText(failure));
        return;
      }
      onClose();
    });

  return (
    <form
      className={styles.form}
      onSubmit={(event) => {
        event.preventDefault();
        if (canSubmit) void run();
      }}
    >
      <h2 className={styles.heading}>Set run command</h2>
      <p className={styles.subtitle}>{request.confirming ? CHANGED_RUN_INTRO : FIRST_RUN_INTRO}</p>
      <label className={styles.label} htmlFor="run-command-dialog-input">
        Command
      </label>
      <input
        id="run-command-dialog-input"
        ref={field}
        className={styles.input}
        placeholder={RUN_COMMAND_PLACEHOLDER}
        aria-label="Run command"
        value={command}
        disabled={busy}
        spellCheck={false}
        autoComplete="off"
        onChange={(event) => setCommand(event.target.value)}
      />
      <p className={styles.hint}>{unsaved ? UNSAVED_HELP : SAVED_HELP}</p>
      <DialogError message={error} />
      <div className={styles.actions}>
        <Button variant="ghost" onClick={onClose} disabled={busy}>
          Cancel
        </Button>
        <Button variant="primary" type="submit" disabled={!canSubmit}>
          {busy ? "Starting..." : unsaved ? "Run once" : "Save and run"}
        </Button>
      </div>
    </form>
  );
}
