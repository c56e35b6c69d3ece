// The collaboration set-up dialog over every view: it opens on its own when a pending readiness
// report has a failed check in a project with a remote (or when the builder asked for it from the
// sync menu), walks the builder through the first failure, and closes on a passing re-check or by
// continuing offline (or solo).
import { useEffect, useRef, useState } from "react";
import { dismissOnboardingToOffline, runReadinessProbes } from "../../commands/api/sync";
import { displayError } from "../../commands/errors";
import { useAppStore } from "../../stores/appStore";
import { useSyncStatusStore } from "../../stores/syncStatusStore";
import { addToast } from "../../stores/toastStore";
import { Button } from "../../ui/Button";
import { cx } from "../../ui/classNames";
import { Dialog } from "../../ui/Dialog";
import { requestCollaborationSetup, wasRequested } from "./collaborationRequest";
import { platformOf, stepContent } from "./CollaborationSteps";
import { anyCheckFailed, firstFailure, type FirstFailure } from "./readinessReport";
import styles from "./CollaborationSetupDialog.module.css";

export const COLLABORATION_TITLE = "Set up korvane for collaboration";
export const FIRST_FOCUS_DELAY_MS = 50;

/** Whether the builder dismissed the dialog since the pending report last changed. */
function useDismissal(): [boolean, () => void] {
  const [dismissed, setDismissed] = useState(false);
  useEffect(
    () =>
      useSyncStatusStore.subscribe((state, previous) => {
        if (state.onboardingPending !== previous.onboardingPending) setDismissed(false);
      }),
    [],
  );
  return [dismissed, () => setDismissed(true)];
}

export function CollaborationSetupDialog() {
  const hasRemote = useAppStore((s) => Boolean(s.repoInfo?.gitRemoteUrl));
  const pending = useSyncStatusStore((s) => s.onboardingPending);
  const [dismissed, dismiss] = useDismissal();
  const open =
    (hasRemote || wasRequested(pending)) &&
    !dismissed &&
    pending !== null &&
    pending !== undefined &&
    anyCheckFailed(pending);
  const failure = open ? firstFailure(pending) : null;
  if (!failure) return null;
  return <OpenCollaborationSetup failure={failure} onDismissed={dismiss} />;
}

function OpenCollaborationSetup({ failure, onDismissed }: { failure: FirstFailure; onDismissed: () => void }) {
  const paused = useSyncStatusStore((s) => s.mode.kind === "paused");
  const [continuing, setContinuing] = useState(false);
  const [checking, setChecking] = useState(false);
  const secondary = useRef<HTMLButtonElement>(null);
  const busy = useRef(false);

  useEffect(() => {
    busy.current = false;
    setContinuing(false);
    setChecking(false);
    const timer = setTimeout(() => secondary.current?.focus(), FIRST_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  const solo = failure.reason.kind === "noRemoteConfigured" || paused;
  const { heading, body } = stepContent(
    failure.reason,
    platformOf(typeof navigator === "undefined" ? null : navigator.userAgent),
  );

  const continueOffline = async () => {
    if (busy.current) return;
    busy.current = true;
    setContinuing(true);
    try {
      await dismissOnboardingToOffline();
    } catch (error) {
      addToast(displayError(error), "error");
      busy.current = false;
      setContinuing(false);
      return;
    }
    useSyncStatusStore.getState().setOnboardingPending(null);
    onDismissed();
  };

  const recheck = async () => {
    if (busy.current) return;
    busy.current = true;
    setChecking(true);
    try {
      const report = await runReadinessProbes();
      if (anyCheckFailed(report)) {
        // A set-up the builder asked for stays theirs across re-checks.
        const sync = useSyncStatusStore.getState();
        if (wasRequested(sync.onboardingPending)) requestCollaborationSetup(report);
        else sync.setOnboardingPending(report);
      } else {
        useSyncStatusStore.getState().setOnboardingPending(null);
        addToast("Tooling looks ready", "success");
      }
    } catch (error) {
      addToast(displayError(error), "error");
    } finally {
      busy.current = false;
      setChecking(false);
    }
  };

  const stepLabel = `Step ${failure.step} of ${failure.total}`;
  return (
    <Dialog
      open
      label={COLLABORATION_TITLE}
      onClose={() => void continueOffline()}
      footer={
        <>
          <Button
            ref={secondary}
            variant="secondary"
            disabled={continuing || checking}
            onClick={() => void continueOffline()}
          >
            {continuing ? "Working..." : solo ? "Continue solo" : "Continue offline"}
          </Button>
          <Button variant="primary" disabled={continuing || checking} onClick={() => void recheck()}>
            {checking ? "Checking..." : "Re-check"}
          </Button>
        </>
      }
    >
      <div className={styles.content}>
        <h2 className={styles.title}>{COLLABORATION_TITLE}</h2>
        <div className={styles.progress}>
          <div
            role="progressbar"
            aria-label={stepLabel}
            aria-valuemin={1}
            aria-valuemax={failure.total}
            aria-valuenow={failure.step}
            className={styles.dots}
          >
            {Array.from({ length: failure.total }, (_, index) => (
              <span
                key={index}
                className={cx(styles.dot, index + 1 === failure.step && styles.currentDot)}
                data-current={index + 1 === failure.step ? "true" : undefined}
              />
            ))}
          </div>
          <span className={styles.stepLabel}>{stepLabel}</span>
        </div>
        <div className={styles.step} data-reason={failure.reason.kind}>
          {heading ? <h3 className={styles.heading}>{heading}</h3> : null}
          {body}
          {failure.remediation ? <p className={styles.hint}>{failure.remediation}</p> : null}
        </div>
      </div>
    </Dialog>
  );
}
