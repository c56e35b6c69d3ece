// The bar that sends the builder's open mockup notes to the designer as one change request,
// and says so while the designer works on them.
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { openNoteText } from "./mockupNotes";
import styles from "./DesignPreview.module.css";

export const SEND_FAILED_TEXT =
  "Could not reach the design agent. Restart the design stage, then send the notes again.";

export interface DesignFeedbackBarProps {
  revising: boolean;
  noteCount: number;
  sending: boolean;
  error: string | null;
  onSend: () => void;
}

export function DesignFeedbackBar({ revising, noteCount, sending, error, onSend }: DesignFeedbackBarProps) {
  if (revising)
    return (
      <div className={styles.feedbackBar} role="status" data-state="revising">
        <Icon name="pending" size="sm" color="inherit" />
        <div className={styles.feedbackTexts}>
          <strong>Notes sent to designer</strong>
          <span>The designer is revising. The send action returns when the revision completes.</span>
        </div>
      </div>
    );
  return (
    <div className={styles.feedbackBar} data-state="ready">
      <div className={styles.feedbackTexts}>
        <strong>{openNoteText(noteCount)}</strong>
        <span>Notes go to the designer for the next revision.</span>
        {error ? (
          <span role="alert" className={styles.feedbackError}>
            {error}
          </span>
        ) : null}
      </div>
      <Button variant="accent" size="sm" loading={sending} onClick={onSend}>
        Send notes to designer
      </Button>
    </div>
  );
}
