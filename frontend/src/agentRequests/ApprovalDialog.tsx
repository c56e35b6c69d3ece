// Asks the builder to allow or deny a risky action an agent wants to take; the
// agent waits until this dialog answers, so it cannot be dismissed unanswered.
import { useEffect, useRef, useState } from "react";
import { mcpRespondApproval } from "../commands/api/backlog";
import { displayError, errorText } from "../commands/errors";
import { useApprovalQueueStore } from "../stores/approvalQueueStore";
import { addToast } from "../stores/toastStore";
import { Badge } from "../ui/Badge";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import styles from "./ApprovalDialog.module.css";

const GONE = "No pending approval for request_id";

export function ApprovalDialog() {
  const head = useApprovalQueueStore((s) => s.queue[0] ?? null);
  const waiting = useApprovalQueueStore((s) => s.queue.length);
  const remove = useApprovalQueueStore((s) => s.remove);
  const [reason, setReason] = useState("");
  const [sending, setSending] = useState<"approve" | "deny" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const reasonField = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    setReason("");
    setError(null);
    setSending(null);
  }, [head?.requestId]);

  if (!head) return null;

  const answer = async (approved: boolean) => {
    if (sending) return;
    setSending(approved ? "approve" : "deny");
    setError(null);
    const trimmed = reason.trim();
    try {
      await mcpRespondApproval(head.requestId, approved, trimmed === "" ? null : trimmed);
      remove(head.requestId);
    } catch (failure) {
      if (errorText(failure)?.includes(GONE)) {
        // The agent stopped waiting (its session ended); nothing is left to answer.
        remove(head.requestId);
        addToast("The agent no longer waits for this approval", "info");
        return;
      }
      setError(displayError(failure));
      setSending(null);
    }
  };

  return (
    <Dialog
      open
      onClose={() => {}}
      dismissible={false}
      label="Agent requests approval"
      footer={
        <>
          <Button
            variant="danger"
            loading={sending === "deny"}
            disabled={sending !== null}
            onClick={() => void answer(false)}
          >
            Deny
          </Button>
          <Button
            variant="primary"
            loading={sending === "approve"}
            disabled={sending !== null}
            onClick={() => void answer(true)}
          >
            Approve
          </Button>
        </>
      }
    >
      <div className={styles.content}>
        <header className={styles.header}>
          <h2 className={styles.title}>Agent requests approval</h2>
          <Badge
            variant={
              /high|critical/i.test(head.riskLevel) ? "error" : /medium/i.test(head.riskLevel) ? "warning" : "default"
            }
          >
            {head.riskLevel || "unknown"} risk
          </Badge>
        </header>
        <p className={styles.action}>{head.action}</p>
        {head.description ? <p className={styles.description}>{head.description}</p> : null}
        {head.context ? <pre className={styles.context}>{head.context}</pre> : null}
        {head.taskId ? <p className={styles.meta}>Task {head.taskId}</p> : null}
        <label className={styles.reasonLabel} htmlFor="approval-reason">
          Reason (sent to the agent)
        </label>
        <textarea
          id="approval-reason"
          ref={reasonField}
          className={styles.reason}
          value={reason}
          rows={3}
          onChange={(event) => setReason(event.target.value)}
        />
        {error ? (
          <p role="alert" className={styles.error}>
            {error}
          </p>
        ) : null}
        {waiting > 1 ? <p className={styles.meta}>{waiting - 1} more waiting</p> : null}
      </div>
    </Dialog>
  );
}
