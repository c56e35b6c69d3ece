// The decision on one finding: dismiss it, mark it won't fix or reopen it, always with a reason.
import { useRef, useState } from "react";
import { isSubmitChord } from "../../taskActions/formKeys";
import { useFocusAfterOpen } from "../../taskActions/dialogTiming";
import { useSingleSubmit } from "../../taskActions/useSingleSubmit";
import { Button } from "../../ui/Button";
import { Dialog } from "../../ui/Dialog";
import { useReviewsStore } from "../../stores/reviewsStore";
import type { Finding, TriageAction } from "../../models/reviewModel";
import { SeverityBadge } from "./findingBits";
import styles from "./TriageDialog.module.css";

interface ActionTexts {
  title: string;
  intro: string;
  placeholder: string;
  help: string;
  confirm: string;
  run: (id: string, reason: string) => Promise<boolean>;
}

const RECORDED_FOR_NEXT_READER =
  "Recorded with the decision so the next person reading this finding knows why it was closed.";

const ACTIONS: Record<TriageAction, ActionTexts> = {
  dismiss: {
    title: "Dismiss finding",
    intro:
      "Dismissing records your decision on the ledger. This finding stops counting as open and will not be raised again.",
    placeholder: "Why this finding does not need action",
    help: RECORDED_FOR_NEXT_READER,
    confirm: "Dismiss finding",
    run: (id, reason) => useReviewsStore.getState().dismissFinding(id, reason),
  },
  "wont-fix": {
    title: "Mark won't fix",
    intro:
      "Marking won't-fix records a deliberate decision not to act. This finding stops counting as open and will not be raised again.",
    placeholder: "Why this finding will not be acted on",
    help: RECORDED_FOR_NEXT_READER,
    confirm: "Mark won't fix",
    run: (id, reason) => useReviewsStore.getState().markFindingWontFix(id, reason),
  },
  reopen: {
    title: "Reopen finding",
    intro:
      "Reopening returns this finding to the open list. The reversal is recorded alongside the decision it undoes.",
    placeholder: "Why this finding needs attention again",
    help: "Recorded with the decision so the history shows why the earlier call was reversed.",
    confirm: "Reopen finding",
    run: (id, reason) => useReviewsStore.getState().reopenFinding(id, reason),
  },
};

export interface TriageRequest {
  finding: Finding;
  action: TriageAction;
}

export interface TriageDialogProps {
  request: TriageRequest | null;
  /** Asks to close the dialog of `request`; the caller closes it only while it still shows that request. */
  onClose: (request: TriageRequest) => void;
}

export function TriageDialog({ request, onClose }: TriageDialogProps) {
  const texts = request ? ACTIONS[request.action] : null;
  // While the move is on its way the dialog stays, so its answer lands where it was asked.
  const [submitting, submit] = useSingleSubmit();
  const close = () => {
    if (request) onClose(request);
  };
  return (
    <Dialog open={request !== null} onClose={close} label={texts?.title ?? ""} dismissible={!submitting}>
      {/* A fresh form each time the dialog opens, so the reason starts empty. */}
      {request && texts ? (
        <TriageForm
          key={`${request.finding.id}:${request.action}`}
          finding={request.finding}
          texts={texts}
          submitting={submitting}
          submit={submit}
          onDone={() => onClose(request)}
          onCancel={close}
        />
      ) : null}
    </Dialog>
  );
}

interface TriageFormProps {
  finding: Finding;
  texts: ActionTexts;
  submitting: boolean;
  submit: (action: () => Promise<void>) => Promise<void>;
  /** Closes the dialog of the request this form was opened for. */
  onDone: () => void;
  onCancel: () => void;
}

function TriageForm({ finding, texts, submitting, submit, onDone, onCancel }: TriageFormProps) {
  const [reason, setReason] = useState("");
  const field = useRef<HTMLTextAreaElement>(null);
  useFocusAfterOpen(field);
  const trimmed = reason.trim();
  const canConfirm = trimmed !== "" && !submitting;

  const confirm = () =>
    void submit(async () => {
      if (trimmed === "") return;
      if (await texts.run(finding.id, trimmed)) onDone();
    });

  return (
    <div className={styles.form}>
      <h2 className={styles.title}>{texts.title}</h2>
      <p className={styles.intro}>{texts.intro}</p>
      <div className={styles.finding}>
        <div className={styles.findingHead}>
          <SeverityBadge severity={finding.severity} />
          <span className={styles.meta}>
            {finding.lens} · {finding.confidence} confidence
          </span>
        </div>
        <p className={styles.assertion}>{finding.assertion}</p>
        <span className={styles.place}>
          {finding.locator.file}:{finding.locator.line}
        </span>
      </div>
      <label className={styles.label} htmlFor="triage-reason">
        Reason
      </label>
      <textarea
        id="triage-reason"
        ref={field}
        className={styles.textarea}
        rows={4}
        placeholder={texts.placeholder}
        value={reason}
        disabled={submitting}
        onChange={(event) => setReason(event.target.value)}
        onKeyDown={(event) => {
          if (!isSubmitChord(event)) return;
          event.preventDefault();
          if (canConfirm) confirm();
        }}
      />
      <p className={styles.help}>{texts.help}</p>
      <div className={styles.actions}>
        {trimmed === "" ? <span className={styles.note}>Add a reason to confirm</span> : null}
        <Button variant="ghost" disabled={submitting} onClick={onCancel}>
          Cancel
        </Button>
        <Button variant="primary" disabled={!canConfirm} loading={submitting} onClick={confirm}>
          {texts.confirm}
        </Button>
      </div>
    </div>
  );
}
