// Before a report that is not clean is approved, the builder checks each of the reviewer's
// claims against the change and marks it verified; only then can the review be approved.
import { useState } from "react";
import { displayError } from "../../commands/errors";
import { DialogError } from "../../taskActions/DialogError";
import { Button } from "../../ui/Button";
import { Dialog } from "../../ui/Dialog";
import { ViewChangeButton, type JumpToChange } from "./ReportCards";
import type { ReviewClaim } from "./reviewModel";
import dialogStyles from "../../taskActions/dialogs.module.css";
import styles from "./review.module.css";

export interface ConfirmClaimsDialogProps {
  open: boolean;
  claims: readonly ReviewClaim[];
  onClose: () => void;
  /** Resolves once the review is approved; a failure keeps the dialog open with its message. */
  onApprove: () => Promise<void>;
  onJump: JumpToChange;
}

export function ConfirmClaimsDialog(props: ConfirmClaimsDialogProps) {
  return (
    <Dialog open={props.open} onClose={props.onClose} label="Confirm review claims">
      {/* Mounted afresh on every opening, so no earlier verified mark survives. */}
      <ClaimsForm {...props} />
    </Dialog>
  );
}

function ClaimsForm({ claims, onClose, onApprove, onJump }: ConfirmClaimsDialogProps) {
  const [verified, setVerified] = useState<Record<string, boolean>>({});
  const [approving, setApproving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const allVerified = claims.every((claim) => verified[claim.id]);

  const approve = async () => {
    if (approving || !allVerified) return;
    setApproving(true);
    setError(null);
    try {
      await onApprove();
      onClose();
    } catch (failure) {
      setError(displayError(failure));
    } finally {
      setApproving(false);
    }
  };

  return (
    <div className={dialogStyles.form}>
      <h2 className={dialogStyles.heading}>Confirm before approving</h2>
      <p className={dialogStyles.subtitle}>Check each claim against the change, then mark it verified.</p>
      {claims.length === 0 ? (
        <p className={styles.empty}>The reviewer reported no specific claims. Read the changes, then approve.</p>
      ) : (
        <ul className={styles.claims}>
          {claims.map((claim) => (
            <li key={claim.id} className={styles.claim} data-claim-id={claim.id}>
              <span className={styles.claimText}>{claim.text}</span>
              {claim.evidence ? (
                <ViewChangeButton
                  reference={claim.evidence}
                  onJump={(reference) => {
                    onClose();
                    onJump(reference);
                  }}
                />
              ) : null}
              <label className={styles.verified}>
                <input
                  type="checkbox"
                  checked={!!verified[claim.id]}
                  disabled={approving}
                  onChange={(event) => setVerified({ ...verified, [claim.id]: event.target.checked })}
                />
                Verified
              </label>
            </li>
          ))}
        </ul>
      )}
      <DialogError message={error} />
      <div className={dialogStyles.actions}>
        <Button variant="ghost" onClick={onClose} disabled={approving}>
          Cancel
        </Button>
        <Button variant="accent" disabled={!allVerified || approving} onClick={() => void approve()}>
          Approve Review
        </Button>
      </div>
    </div>
  );
}
