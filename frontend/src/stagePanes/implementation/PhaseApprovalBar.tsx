// The bar under the split while a phase waits on the builder: approve it, or write what must change;
// after feedback, the request and its text until the agent asks again.
import { useEffect, useRef, useState } from "react";
import { displayError } from "../../commands/errors";
import { usePaneValue } from "../../stores/taskViewStore";
import { Button } from "../../ui/Button";
import { isSubmitChord } from "../../taskActions/formKeys";
import { shownText } from "../../ui/fieldValue";
import { typingSettled } from "../../ui/typingSettled";
import { Icon } from "../../ui/Icon";
import { approvalHeadline, approveLabel, clockText, feedbackPreview, type PhaseCounts } from "./implementationModel";
import banners from "../../taskPage/banners.module.css";
import styles from "./ImplementationPane.module.css";

export interface FeedbackDraft {
  shown: boolean;
  feedback: string;
}

export const DRAFTS = "requestChangesDrafts";
const NO_DRAFT: FeedbackDraft = { shown: false, feedback: "" };

/** The kept feedback drafts of a task, by "<taskId>:<phase number>" or "<taskId>:dialog". */
export function useFeedbackDraft(taskId: string, slot: string): [FeedbackDraft, (draft: FeedbackDraft | null) => void] {
  const [drafts, setDrafts] = usePaneValue<Record<string, FeedbackDraft>>(DRAFTS, taskId, {});
  const key = `${taskId}:${slot}`;
  const set = (draft: FeedbackDraft | null) => {
    const next = { ...drafts };
    if (draft === null) delete next[key];
    else next[key] = draft;
    setDrafts(next);
  };
  return [drafts[key] ?? NO_DRAFT, set];
}

export interface PhaseApprovalBarProps {
  taskId: string;
  phaseStatus: string;
  counts: PhaseCounts;
  title: string | null;
  nextStage: string;
  feedback: { feedback: string; timestamp: string | null } | null;
  onApprove: () => Promise<void>;
  onSendFeedback: (feedback: string) => Promise<void>;
}

export function PhaseApprovalBar(props: PhaseApprovalBarProps) {
  const { taskId, phaseStatus, counts, title, nextStage, feedback } = props;
  const number = counts.current;
  const [draft, setDraft] = useFeedbackDraft(taskId, String(number));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [fullFeedback, setFullFeedback] = useState(false);
  const running = useRef(false);
  const area = useRef<HTMLTextAreaElement>(null);

  // The agent asking again ends whatever the last round left behind.
  useEffect(() => {
    if (phaseStatus !== "awaiting_approval") return;
    setBusy(false);
    setError(null);
  }, [phaseStatus]);

  useEffect(() => {
    if (draft.shown) area.current?.focus();
  }, [draft.shown]);

  // A failure keeps the draft: only a sent request clears it.
  const guarded = async (action: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    const arriving = typingSettled();
    if (arriving) await arriving;
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (failure) {
      setError(displayError(failure));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const send = () =>
    guarded(async () => {
      const text = shownText(area, draft.feedback);
      await props.onSendFeedback(text);
      setDraft(null);
    });

  if (phaseStatus === "changes_requested") {
    const preview = feedbackPreview(feedback?.feedback ?? "", fullFeedback);
    const time = clockText(feedback?.timestamp);
    return (
      <div className={styles.approvalBar} data-testid="phase-approval-bar" data-status="changes_requested">
        <div className={styles.barLine}>
          <Icon name="warning" size="sm" color="warning" />
          <strong>{`Changes requested${time ? ` \u00b7 ${time}` : ""}`}</strong>
        </div>
        {preview.text ? <p className={styles.feedback}>{preview.text}</p> : null}
        {preview.long ? (
          <button type="button" className={banners.toggle} onClick={() => setFullFeedback(!fullFeedback)}>
            {fullFeedback ? "Hide full feedback" : "Show full feedback"}
          </button>
        ) : null}
      </div>
    );
  }

  return (
    <div className={styles.approvalBar} data-testid="phase-approval-bar" data-status="awaiting_approval">
      {draft.shown ? (
        <div className={styles.draft}>
          <label
            htmlFor={`phase-feedback-${number}`}
            className={styles.barLine}
          >{`What needs to change in Phase ${number}?`}</label>
          <textarea
            ref={area}
            id={`phase-feedback-${number}`}
            className={styles.textarea}
            rows={4}
            placeholder="Describe what the agent should change…"
            value={draft.feedback}
            onChange={(event) => setDraft({ shown: true, feedback: event.target.value })}
            onKeyDown={(event) => {
              if (!isSubmitChord(event) || draft.feedback.trim() === "") return;
              event.preventDefault();
              void send();
            }}
          />
          <div className={styles.barActions}>
            <Button variant="ghost" size="sm" disabled={busy} onClick={() => setDraft(null)}>
              Cancel
            </Button>
            <Button
              variant="accent"
              size="sm"
              loading={busy}
              disabled={draft.feedback.trim() === ""}
              onClick={() => void send()}
            >
              Send
            </Button>
          </div>
        </div>
      ) : (
        <div className={styles.barLine}>
          <strong className={styles.headline}>{approvalHeadline(number, title)}</strong>
          {/* The focus lands here when the control that had it goes (focusRescue.ts). */}
          <div className={styles.barActions} data-next-actions="">
            <Button
              variant="ghost"
              size="sm"
              disabled={busy}
              onClick={() => setDraft({ shown: true, feedback: draft.feedback })}
            >
              Request changes
            </Button>
            <Button
              variant="accent"
              attention
              size="sm"
              loading={busy}
              data-testid="approve-phase"
              onClick={() => void guarded(props.onApprove)}
            >
              {approveLabel(counts, nextStage)}
            </Button>
          </div>
        </div>
      )}
      {error ? (
        <p role="alert" className={styles.error}>
          {error}
        </p>
      ) : null}
    </div>
  );
}
