// The set-up result dialog over the main view: what the background set-up learned once its runs
// have ended, or that the standard set-up is used when one of them failed.
import { useEffect, useState } from "react";
import { getSetupSummary } from "../commands/api/config";
import { recordBreadcrumb, reportMessage } from "../reporting/crash";
import { useAppStore } from "../stores/appStore";
import { useDesignExtractionStore, useProfileExtractionStore } from "../stores/extractionStatusStores";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { Icon } from "../ui/Icon";
import { useSetupCompleteStore } from "./setupCompleteStore";
import { dismissSetupResult, setupResult, useKnowledgeRefreshedToast, useSetupResultArming } from "./setupResult";
import styles from "./OnboardingDialogs.module.css";

export const SETUP_RESULT_LABEL = "Project setup result";

export interface SetupSummary {
  stackHighlights: string[];
  figures: { value: number; label: string }[];
  styling: string;
}

const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** The summary as the dialog shows it; anything missing counts as none. */
export function readSetupSummary(raw: unknown): SetupSummary {
  const record = (raw && typeof raw === "object" ? raw : {}) as {
    tokens?: Record<string, unknown>;
    profile?: Record<string, unknown>;
    styling?: unknown;
  };
  const tokens = record.tokens ?? {};
  const profile = record.profile ?? {};
  const highlights = Array.isArray(profile.stackHighlights)
    ? profile.stackHighlights.filter((item): item is string => typeof item === "string" && item !== "")
    : [];
  return {
    stackHighlights: highlights,
    figures: [
      { value: count(tokens.colors), label: "colors" },
      { value: count(tokens.total), label: "design tokens" },
      { value: count(profile.dependencies), label: "dependencies" },
      { value: count(profile.conventions), label: "conventions" },
    ],
    styling: typeof record.styling === "string" ? record.styling : "",
  };
}

function SuccessBody() {
  const [summary, setSummary] = useState<SetupSummary | null>(null);
  useEffect(() => {
    let cancelled = false;
    getSetupSummary().then(
      (raw) => {
        if (!cancelled) setSummary(readSetupSummary(raw));
      },
      (error) => console.error("[setup-summary] failed to load", error),
    );
    return () => {
      cancelled = true;
    };
  }, []);
  return (
    <>
      <span className={styles.mark} aria-hidden="true">
        →
      </span>
      <h2 className={styles.title}>Your project is ready</h2>
      <p className={styles.text}>korvane studied your codebase. Here is what is now wired in.</p>
      {summary ? (
        <>
          {summary.stackHighlights.length > 0 ? (
            <p className={styles.stack} role="group" aria-label="Detected stack">
              {summary.stackHighlights.join(" · ")}
            </p>
          ) : null}
          <div className={styles.figures} role="group" aria-label="Captured stats">
            {summary.figures.map((figure) => (
              <div key={figure.label} className={styles.figure}>
                <span className={styles.figureValue}>{figure.value}</span>
                <span className={styles.figureLabel}>{figure.label}</span>
              </div>
            ))}
          </div>
          {summary.styling !== "" ? <p className={styles.text}>{summary.styling}</p> : null}
        </>
      ) : null}
    </>
  );
}

function DegradedBody() {
  return (
    <>
      <Icon name="info" color="info" size="lg" />
      <h2 className={styles.title}>Using the standard project setup</h2>
      <p className={styles.text}>
        korvane could not finish the intelligent setup this time. You can re-run setup anytime from Settings.
      </p>
    </>
  );
}

/** Rendered by the root over every view; it decides itself when it is open. */
export function SetupCompleteDialog() {
  useSetupResultArming();
  useKnowledgeRefreshedToast();
  const view = useAppStore((s) => s.view);
  const profile = useProfileExtractionStore((s) => s.status.status);
  const design = useDesignExtractionStore((s) => s.status.status);
  const dismissed = useSetupCompleteStore((s) => s.dismissed);
  const result = setupResult({ view, profile, design, dismissed });
  const open = result !== null;
  const success = result?.success === true;

  useEffect(() => {
    if (!open) return;
    if (success) recordBreadcrumb("onboarding", "setup complete shown", { step: "setup_complete" });
    else reportMessage("onboarding", "setup completed degraded", "warning", { step: "setup_complete" });
  }, [open, success]);

  return (
    <Dialog open={open} onClose={dismissSetupResult} label={SETUP_RESULT_LABEL}>
      <div className={styles.result}>
        {success ? <SuccessBody /> : <DegradedBody />}
        <div className={styles.buttons}>
          <Button onClick={dismissSetupResult}>Got it</Button>
        </div>
      </div>
    </Dialog>
  );
}
