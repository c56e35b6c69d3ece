// Failed consolidations, memory files edited by hand and the lines no entry could be read
// from, each as its own alert.
import { useState } from "react";
import { openTaskTab } from "../backlog/itemActions";
import { errorText } from "../commands/errors";
import { useMemoryStore } from "../stores/memoryStore";
import { addToast } from "../stores/toastStore";
import { useSingleSubmit } from "../taskActions/useSingleSubmit";
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { ageText, type ConsolidationFailure, type PendingExternalEdit } from "../models/memoryModel";
import { SetAsideLinesCard } from "../notices/SetAsideLinesCard";
import styles from "./MemoryAlerts.module.css";

const toastFailure = (error: unknown) => addToast(errorText(error) ?? "Something went wrong", "error");

// A second press while the card's or banner's call runs is ignored: sent twice, the second
// would fail against the first's result and show an error after the success.
function FailureCard({ failure }: { failure: ConsolidationFailure }) {
  const [busy, runOnce] = useSingleSubmit();
  const [action, setAction] = useState<"retry" | "dismiss" | null>(null);
  const run = (which: "retry" | "dismiss", call: () => Promise<void>) => {
    setAction(which);
    void runOnce(() => call().catch(toastFailure));
  };
  const age = ageText(failure.timestamp);
  const taskId = failure.taskId ?? "";
  return (
    <div className={styles.alert} data-testid="consolidation-failure-card" role="alert">
      <Icon name="warning" color="warning" />
      <div className={styles.body}>
        <p className={styles.title}>
          Consolidation failed for{" "}
          <button type="button" className={styles.link} onClick={() => openTaskTab(taskId)}>
            {taskId}
          </button>
        </p>
        <pre className={styles.detail}>{failure.error ?? ""}</pre>
        <p className={styles.meta}>
          Failed {age ?? ""}
          {failure.retried ? " · tried once" : ""}
        </p>
      </div>
      <div className={styles.actions}>
        <Button
          variant="primary"
          size="sm"
          loading={busy && action === "retry"}
          disabled={busy}
          onClick={() =>
            run("retry", () =>
              useMemoryStore
                .getState()
                .retryFailure(failure.id)
                .then(() => addToast("Retry queued", "success")),
            )
          }
        >
          Retry
        </Button>
        <Button
          variant="ghost"
          size="sm"
          loading={busy && action === "dismiss"}
          disabled={busy}
          onClick={() => run("dismiss", () => useMemoryStore.getState().dismissFailure(failure.id))}
        >
          Dismiss
        </Button>
      </div>
    </div>
  );
}

function EditBanner({ edit }: { edit: PendingExternalEdit }) {
  const [busy, runOnce] = useSingleSubmit();
  const [chosen, setChosen] = useState<"reload" | "overwrite" | null>(null);
  const resolve = (action: "reload" | "overwrite") => {
    setChosen(action);
    void runOnce(() =>
      useMemoryStore
        .getState()
        .resolveExternalEdit(edit.file, action)
        .then(
          () =>
            addToast(
              action === "reload" ? `Reloaded ${edit.file} from disk` : `Overwrote ${edit.file} from store`,
              "success",
            ),
          toastFailure,
        ),
    );
  };
  return (
    <div className={styles.alert} data-testid="external-edit-banner" role="alert">
      <Icon name="edit" color="warning" />
      <div className={styles.body}>
        <p className={styles.title}>
          <code className={styles.file}>{edit.file}</code> was edited outside korvane
        </p>
        <p className={styles.meta}>The store and the file on disk no longer match. Pick one to keep.</p>
      </div>
      <div className={styles.actions}>
        <Button
          variant="primary"
          size="sm"
          loading={busy && chosen === "reload"}
          disabled={busy}
          onClick={() => resolve("reload")}
        >
          Reload from disk
        </Button>
        <Button
          variant="secondary"
          size="sm"
          loading={busy && chosen === "overwrite"}
          disabled={busy}
          onClick={() => resolve("overwrite")}
        >
          Overwrite with store
        </Button>
      </div>
    </div>
  );
}

// The set-aside file is reported for the lines it holds, which the set-aside card names;
// it cannot be reloaded or overwritten as a view can.
const isSetAsideFile = (edit: PendingExternalEdit) => edit.file.endsWith(".unparsed");

export function MemoryAlerts() {
  const failures = useMemoryStore((s) => s.failures);
  const edits = useMemoryStore((s) => s.pendingExternalEdits).filter((edit) => !isSetAsideFile(edit));
  const setAside = useMemoryStore((s) => s.health?.setAsideLines) ?? [];
  if (failures.length === 0 && edits.length === 0 && setAside.length === 0) return null;
  return (
    <div className={styles.band} data-testid="memory-alerts-band">
      {failures.map((failure) => (
        <FailureCard key={failure.id} failure={failure} />
      ))}
      {edits.map((edit) => (
        <EditBanner key={edit.file} edit={edit} />
      ))}
      {setAside.length > 0 && <SetAsideLinesCard lines={setAside} subject="the memory" />}
    </div>
  );
}
