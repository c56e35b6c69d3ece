// The sync log: the orchestrator's recent outcomes, newest first, read again at every opening.
import { useEffect, useRef, useState } from "react";
import { getSyncLog } from "../../commands/api/sync";
import { displayError } from "../../commands/errors";
import { addToast } from "../../stores/toastStore";
import { Badge } from "../../ui/Badge";
import { Button } from "../../ui/Button";
import { Dialog } from "../../ui/Dialog";
import { outcomeBadge, outcomeDetail, shownEntries, SYNC_LOG_LIMIT, type SyncLogEntry } from "./syncLog";
import styles from "./GitSyncSection.module.css";

type Load = { state: "loading" } | { state: "failed"; message: string } | { state: "loaded"; entries: SyncLogEntry[] };

export function SyncLogDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <Dialog
      open={open}
      onClose={onClose}
      label="Sync log"
      size="wide"
      footer={
        <Button variant="secondary" onClick={onClose}>
          Close
        </Button>
      }
    >
      <SyncLogContent />
    </Dialog>
  );
}

function SyncLogContent() {
  // Mounted with each opening, so every opening starts empty and loads afresh.
  const [load, setLoad] = useState<Load>({ state: "loading" });
  const current = useRef(true);
  useEffect(() => {
    current.current = true;
    getSyncLog(SYNC_LOG_LIMIT).then(
      (entries) => {
        if (current.current) setLoad({ state: "loaded", entries: shownEntries(entries) });
      },
      (error: unknown) => {
        if (!current.current) return;
        const message = displayError(error);
        setLoad({ state: "failed", message });
        addToast(message, "error");
      },
    );
    return () => {
      current.current = false;
    };
  }, []);

  return (
    <div className={styles.log}>
      <h2 className={styles.logTitle}>Sync log</h2>
      <p className={styles.help}>
        The 50 most recent outcomes from the sync orchestrator. Reads from <code>.korvane/sync-log.json</code>.
      </p>
      {load.state === "loading" ? <p className={styles.help}>Loading...</p> : null}
      {load.state === "failed" ? (
        <p className={styles.error} role="alert">
          {load.message}
        </p>
      ) : null}
      {load.state === "loaded" && load.entries.length === 0 ? (
        <p className={styles.help}>No outcomes recorded yet.</p>
      ) : null}
      {load.state === "loaded" && load.entries.length > 0 ? (
        <table className={styles.table}>
          <thead>
            <tr>
              <th scope="col">Outcome</th>
              <th scope="col">Detail</th>
              <th scope="col">At</th>
            </tr>
          </thead>
          <tbody>
            {load.entries.map((entry, index) => (
              <tr key={index}>
                <td>
                  <Badge variant={outcomeBadge(entry.kind)}>{entry.kind}</Badge>
                </td>
                <td className={styles.detailCell}>{outcomeDetail(entry)}</td>
                <td className={styles.atCell}>{entry.at === undefined || entry.at === null ? "" : String(entry.at)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : null}
    </div>
  );
}
