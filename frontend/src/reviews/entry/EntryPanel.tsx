// The entry panel: a review asked for in plain words goes to the planner; "Build manually" opens
// the wizard empty. The planner's run can be cancelled at any time; its late plan is then dropped.
import { useEffect, useRef } from "react";
import { useReviewEntryStore } from "../../stores/reviewEntryStore";
import { isSubmitChord } from "../../taskActions/formKeys";
import { FOCUS_DELAY_MS } from "../../taskActions/dialogTiming";
import { Button } from "../../ui/Button";
import { Dialog } from "../../ui/Dialog";
import { Icon } from "../../ui/Icon";
import { Spinner } from "../../ui/Spinner";
import { requestPlan } from "./requestPlan";
import styles from "./EntryPanel.module.css";

const PLACEHOLDER = '"API security review" or "just cut v0.9.6, let’s review"';

export function EntryPanel() {
  const dismiss = () => useReviewEntryStore.getState().dismissPanel();
  return (
    <Dialog open onClose={dismiss} label="Start a review">
      <EntryForm onCancel={dismiss} />
    </Dialog>
  );
}

function EntryForm({ onCancel }: { onCancel: () => void }) {
  const text = useReviewEntryStore((state) => state.freeformText);
  const status = useReviewEntryStore((state) => state.parseStatus);
  const error = useReviewEntryStore((state) => state.parseError);
  const parsing = status === "parsing";
  const field = useRef<HTMLTextAreaElement>(null);
  const cancel = useRef<HTMLButtonElement>(null);
  const canStart = text.trim() !== "" && !parsing;

  useEffect(() => {
    // Parsing disables the request and Start, which held the focus: it moves to Cancel, the one
    // control left, rather than falling out of the dialog.
    if (parsing) {
      cancel.current?.focus();
      return;
    }
    const timer = setTimeout(() => field.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [parsing]);

  const start = () => {
    if (canStart) void requestPlan(text);
  };

  return (
    <div className={styles.panel}>
      <h2 className={styles.title}>Start a review</h2>
      <p className={styles.intro}>
        Describe what you want reviewed in plain English. An editable scope, lens set, and rough size come back before
        anything runs.
      </p>
      <textarea
        ref={field}
        className={styles.request}
        aria-label="Review request"
        rows={5}
        placeholder={PLACEHOLDER}
        value={text}
        disabled={parsing}
        onChange={(event) => useReviewEntryStore.getState().setFreeformText(event.target.value)}
        onKeyDown={(event) => {
          if (!isSubmitChord(event)) return;
          event.preventDefault();
          start();
        }}
      />
      {parsing ? (
        <p className={styles.line}>Working out scope and lenses — this locks until the plan comes back.</p>
      ) : status === "failed" && error ? (
        <p className={styles.error} role="alert">
          {error}
        </p>
      ) : (
        <p className={styles.line}>Press Cmd/Ctrl+Enter to start, or build the review yourself.</p>
      )}
      <div className={styles.footer}>
        <button
          type="button"
          className={styles.link}
          disabled={parsing}
          onClick={() => useReviewEntryStore.getState().openManualWizard()}
        >
          Build manually
        </button>
        {/* The live region stays mounted, so what it is filled with as parsing begins is announced. */}
        <span className={styles.spacer} aria-live="polite">
          {parsing ? (
            <span className={styles.reading}>
              <Spinner size="sm" />
              Reading…
            </span>
          ) : null}
        </span>
        {/* Cancel stays available while the planner works, so the panel never locks for good. */}
        <Button ref={cancel} variant="ghost" onClick={onCancel}>
          Cancel
        </Button>
        <Button variant="accent" disabled={!canStart} onClick={start}>
          Start
          <Icon name="arrow-r" size="sm" color="inherit" />
        </Button>
      </div>
    </div>
  );
}
