// The Danger zone: reset the configuration, clear the checkpoint cache, remove .korvane/ entirely.
import { useRef, useState } from "react";
import { clearCache, removeKorvaneDir, resetConfig } from "../commands/api/config";
import { displayError } from "../commands/errors";
import { useAppStore } from "../stores/appStore";
import { addToast } from "../stores/toastStore";
import { useFocusAfterOpen } from "../taskActions/dialogTiming";
import { useSingleSubmit } from "../taskActions/useSingleSubmit";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import type { ConfigRecord } from "./configFieldMerges";
import styles from "./settings.module.css";

const lastComponent = (path: string) =>
  path
    .replace(/[\\/]+$/, "")
    .split(/[\\/]/)
    .pop() || path;

/** The name the removal must be confirmed with: the project folder's. */
export function projectName(scanPath: string | null | undefined, projectPath: string | null): string {
  if (scanPath) return lastComponent(scanPath);
  return projectPath ? lastComponent(projectPath) : "";
}

export function DangerZoneSection({ onReset }: { onReset: (config: ConfigRecord) => void }) {
  const [dialog, setDialog] = useState<"reset" | "remove" | null>(null);
  const [clearing, clear] = useSingleSubmit();
  const close = () => setDialog(null);

  const clearCheckpoints = () =>
    clear(async () => {
      try {
        await clearCache();
        addToast("Cache cleared", "success");
      } catch (error) {
        addToast(displayError(error), "error");
      }
    });

  return (
    <>
      <div className={styles.group}>
        <div className={`${styles.row} ${styles.dangerRow}`}>
          <p className={styles.rowText}>Reset all settings to defaults</p>
          <Button variant="secondary" onClick={() => setDialog("reset")}>
            Reset settings
          </Button>
        </div>
        <div className={`${styles.row} ${styles.dangerRow}`}>
          <p className={styles.rowText}>Remove cached checkpoints</p>
          <Button variant="secondary" disabled={clearing} onClick={() => void clearCheckpoints()}>
            Clear cache
          </Button>
        </div>
        <div className={`${styles.row} ${styles.dangerRow}`}>
          <p className={styles.rowText}>Remove the .korvane/ directory entirely</p>
          <Button variant="danger" onClick={() => setDialog("remove")}>
            Remove korvane
          </Button>
        </div>
      </div>
      <Dialog open={dialog === "reset"} onClose={close} label="Reset settings">
        <ResetForm onReset={onReset} onClose={close} />
      </Dialog>
      <Dialog open={dialog === "remove"} onClose={close} label="Remove korvane">
        <RemoveForm onClose={close} />
      </Dialog>
    </>
  );
}

function ResetForm({ onReset, onClose }: { onReset: (config: ConfigRecord) => void; onClose: () => void }) {
  const cancel = useRef<HTMLButtonElement>(null);
  const [running, submit] = useSingleSubmit();
  useFocusAfterOpen(cancel);

  const confirm = () =>
    submit(async () => {
      try {
        const config = await resetConfig();
        onReset((config ?? {}) as ConfigRecord);
        addToast("Settings reset", "success");
      } catch (error) {
        addToast(displayError(error), "error");
      }
      onClose();
    });

  return (
    <div className={styles.dialogForm}>
      <h2 className={styles.dialogTitle}>Reset settings</h2>
      <p className={styles.warning}>
        This will replace your config.yaml with default values. Tasks and files are not affected.
      </p>
      <div className={styles.actions}>
        <Button ref={cancel} variant="ghost" onClick={onClose} disabled={running}>
          Cancel
        </Button>
        <Button variant="danger" disabled={running} onClick={() => void confirm()}>
          Reset settings
        </Button>
      </div>
    </div>
  );
}

function RemoveForm({ onClose }: { onClose: () => void }) {
  const scanPath = useAppStore((s) => s.repoInfo?.path ?? null);
  const projectPath = useAppStore((s) => s.projectPath);
  const name = projectName(scanPath, projectPath);
  // Mounted afresh at each opening, so the typed text starts empty.
  const [typed, setTyped] = useState("");
  const cancel = useRef<HTMLButtonElement>(null);
  const [running, submit] = useSingleSubmit();
  useFocusAfterOpen(cancel);

  const confirm = () =>
    submit(async () => {
      try {
        await removeKorvaneDir(typed);
      } catch (error) {
        addToast(displayError(error), "error");
        return;
      }
      addToast("korvane directory removed", "success");
      const app = useAppStore.getState();
      app.closeSettings();
      app.setView("open-project");
      onClose();
    });

  return (
    <div className={styles.dialogForm}>
      <h2 className={styles.dialogTitle}>Remove korvane</h2>
      <p className={styles.danger}>
        This will permanently remove the .korvane/ directory. All tasks, config, and agent data will be deleted.
      </p>
      <p id="remove-korvane-instruction" className={styles.prose}>
        Type <strong className={styles.mono}>{name}</strong> to confirm.
      </p>
      <input
        className={`${styles.input} ${styles.mono}`}
        type="text"
        aria-labelledby="remove-korvane-instruction"
        placeholder={name}
        value={typed}
        spellCheck={false}
        autoComplete="off"
        disabled={running}
        onChange={(event) => setTyped(event.target.value)}
      />
      <div className={styles.actions}>
        <Button ref={cancel} variant="ghost" onClick={onClose} disabled={running}>
          Cancel
        </Button>
        <Button variant="danger" disabled={running || name === "" || typed !== name} onClick={() => void confirm()}>
          {running ? "Removing..." : "Remove korvane"}
        </Button>
      </div>
    </div>
  );
}
