// When the project's rules and profile were last refreshed, and the two re-runs behind a confirmation.
import { useEffect, useRef, useState } from "react";
import {
  getOpsRulesExtractionStatus,
  getProfileExtractionStatus,
  startDesignExtraction,
  startProfileExtraction,
} from "../commands/api/config";
import { displayError } from "../commands/errors";
import {
  toExtractionStatus,
  useDesignExtractionStore,
  useOpsRulesExtractionStore,
  useProfileExtractionStore,
} from "../stores/extractionStatusStores";
import { addToast } from "../stores/toastStore";
import { useFocusAfterOpen } from "../taskActions/dialogTiming";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import styles from "./settings.module.css";

type Rerun = "profile" | "design";

const CONFIRMATIONS: Record<Rerun, { title: string; text: string; action: string }> = {
  profile: {
    title: "Re-run project profile?",
    text: "This replaces your current project profile with newly extracted content.",
    action: "Re-run project profile",
  },
  design: {
    title: "Re-run design system?",
    text: "This replaces your current design system artifacts with newly extracted content.",
    action: "Re-run design system",
  },
};

/** A completion time as local date and time, or "Not yet run" when there is none that reads as a time. */
export function lastRefreshed(completedAt: string | null | undefined): string {
  if (!completedAt) return "Not yet run";
  const time = new Date(completedAt);
  return Number.isNaN(time.getTime()) ? "Not yet run" : time.toLocaleString();
}

async function startRerun(run: Rerun): Promise<void> {
  try {
    if (run === "profile") {
      // The set-up dialog announces this run's end.
      useProfileExtractionStore.getState().setRevealOnComplete(true);
      await startProfileExtraction();
      addToast("Refreshing your project profile", "info");
    } else {
      await startDesignExtraction();
      addToast("Re-extracting your design system", "info");
    }
  } catch (error) {
    // A run that never started has no end to announce.
    if (run === "profile") useProfileExtractionStore.getState().setRevealOnComplete(false);
    addToast(displayError(error), "error");
  }
}

export function ProjectSetupGroup() {
  const profile = useProfileExtractionStore((s) => s.status);
  const rules = useOpsRulesExtractionStore((s) => s.status);
  const design = useDesignExtractionStore((s) => s.status);
  const [confirming, setConfirming] = useState<Rerun | null>(null);

  useEffect(() => {
    getProfileExtractionStatus().then(
      (status) => useProfileExtractionStore.getState().setStatus(toExtractionStatus(status)),
      () => {},
    );
    getOpsRulesExtractionStatus().then(
      (status) => useOpsRulesExtractionStore.getState().setStatus(toExtractionStatus(status)),
      () => {},
    );
  }, []);

  const profileRunning = profile.status === "running";
  const designRunning = design.status === "running";

  return (
    <section className={styles.group} aria-labelledby="settings-setup-title">
      <h3 id="settings-setup-title" className={styles.groupTitle}>
        Project setup
      </h3>
      <div className={styles.row}>
        <p className={styles.rowText}>Project rules last refreshed</p>
        <span className={styles.rowText}>{lastRefreshed(rules.completedAt)}</span>
      </div>
      <div className={styles.row}>
        <p className={styles.rowText}>Project profile last refreshed</p>
        <span className={styles.rowText}>{lastRefreshed(profile.completedAt)}</span>
      </div>
      <div className={styles.row}>
        <p className={styles.rowText}>Scan the codebase to refresh your project profile</p>
        <Button variant="secondary" disabled={profileRunning} onClick={() => setConfirming("profile")}>
          {profileRunning ? "Setting up..." : "Re-run project profile"}
        </Button>
      </div>
      <div className={styles.row}>
        <p className={styles.rowText}>Scan the codebase to re-extract your design system</p>
        <Button variant="secondary" disabled={designRunning} onClick={() => setConfirming("design")}>
          {designRunning ? "Extracting..." : "Re-run design system"}
        </Button>
      </div>
      {confirming ? (
        <Dialog open onClose={() => setConfirming(null)} label={CONFIRMATIONS[confirming].title}>
          <RerunConfirmation
            run={confirming}
            onCancel={() => setConfirming(null)}
            onConfirm={() => {
              setConfirming(null);
              void startRerun(confirming);
            }}
          />
        </Dialog>
      ) : null}
    </section>
  );
}

function RerunConfirmation({ run, onCancel, onConfirm }: { run: Rerun; onCancel: () => void; onConfirm: () => void }) {
  const cancel = useRef<HTMLButtonElement>(null);
  useFocusAfterOpen(cancel);
  const { title, text, action } = CONFIRMATIONS[run];
  return (
    <div className={styles.dialogForm}>
      <h2 className={styles.dialogTitle}>{title}</h2>
      <p className={styles.prose}>{text}</p>
      <div className={styles.actions}>
        <Button ref={cancel} variant="ghost" onClick={onCancel}>
          Cancel
        </Button>
        <Button variant="primary" onClick={onConfirm}>
          {action}
        </Button>
      </div>
    </div>
  );
}
