// The task's linked external issues in the navigation bar: badges (collapsed into a count from
// three on), their remove buttons, and the form that links another one.
import { useEffect, useRef, useState } from "react";
import { AnchoredPopover } from "../../autonomy/anchoredPopover";
import { unlinkIssue } from "../../commands/api/tasks";
import { displayError } from "../../commands/errors";
import { addToast } from "../../stores/toastStore";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { scrollMovesAnchor } from "../../ui/scrollMovesPoint";
import { listenToScrollsFromNow } from "../../ui/scrollsFromNow";
import { LinkIssueForm } from "./LinkIssueForm";
import { INLINE_LIMIT, issueBadgeText, systemShortLabel, type LinkedIssue } from "./linkedIssues";
import styles from "./LinkedIssues.module.css";

export interface LinkedIssuesProps {
  taskId: string;
  issues: readonly LinkedIssue[];
  /** Reads the task again after a link or unlink. */
  onChanged: () => void;
}

export function LinkedIssues({ taskId, issues, onChanged }: LinkedIssuesProps) {
  const [formOpen, setFormOpen] = useState(false);
  const linkButton = useRef<HTMLButtonElement>(null);
  const remove = async (issue: LinkedIssue) => {
    try {
      await unlinkIssue(taskId, issue.system, issue.id);
    } catch (error) {
      addToast(`Could not remove the linked issue: ${displayError(error)}`, "error");
    }
    onChanged();
  };

  return (
    <div className={styles.issues} data-testid="linked-issues">
      {issues.length < INLINE_LIMIT ? (
        issues.map((issue) => (
          <IssueBadge key={`${issue.system}:${issue.id}`} issue={issue} onRemove={() => void remove(issue)} />
        ))
      ) : (
        <CollapsedIssues issues={issues} onRemove={(issue) => void remove(issue)} />
      )}
      <Button
        ref={linkButton}
        size="sm"
        variant="ghost"
        aria-expanded={formOpen}
        onClick={() => setFormOpen(!formOpen)}
      >
        <Icon name="external" size="sm" color="inherit" />
        Link issue
      </Button>
      {formOpen ? (
        <AnchoredPopover trigger={linkButton} label="Link external issue" onClose={() => setFormOpen(false)}>
          <LinkIssueForm
            taskId={taskId}
            onCancel={() => setFormOpen(false)}
            onLinked={() => {
              setFormOpen(false);
              onChanged();
            }}
          />
        </AnchoredPopover>
      ) : null}
    </div>
  );
}

function IssueBadge({ issue, onRemove }: { issue: LinkedIssue; onRemove: () => void }) {
  const words = issueBadgeText(issue);
  const body = (
    <>
      <span className={styles.system}>{systemShortLabel(issue.system)}</span>
      <span className={styles.words}>{words.slice(systemShortLabel(issue.system).length + 1)}</span>
      {issue.url ? <Icon name="external" size="sm" color="inherit" /> : null}
    </>
  );
  return (
    <span className={styles.badge} data-system={issue.system}>
      {issue.url ? (
        <a className={styles.link} href={issue.url} target="_blank" rel="noreferrer" title={words}>
          {body}
        </a>
      ) : (
        <span className={styles.link} title={words}>
          {body}
        </span>
      )}
      <button
        type="button"
        className={styles.remove}
        aria-label={`Remove linked issue ${issue.system} ${issue.id}`}
        onClick={onRemove}
      >
        <Icon name="close" size="sm" color="inherit" />
      </button>
    </span>
  );
}

function CollapsedIssues({
  issues,
  onRemove,
}: {
  issues: readonly LinkedIssue[];
  onRemove: (issue: LinkedIssue) => void;
}) {
  const [open, setOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) trigger.current?.focus();
  };

  // A list hung under its button would drift from it on a scroll or a resize, so it closes instead.
  useEffect(() => {
    if (!open) return;
    const shut = (event: Event) => {
      if (
        event.type === "scroll" &&
        event.target instanceof Node &&
        document.querySelector('[role="dialog"][aria-label="Linked issues"]')?.contains(event.target)
      )
        return;
      // A terminal scrolling with its output beside the list leaves it where it hangs.
      if (event.type === "scroll" && trigger.current && !scrollMovesAnchor(event.target, trigger.current)) return;
      setOpen(false);
    };
    window.addEventListener("resize", shut);
    const stopScrolls = listenToScrollsFromNow(shut);
    return () => {
      window.removeEventListener("resize", shut);
      stopScrolls();
    };
  }, [open]);

  return (
    <>
      <Button
        ref={trigger}
        size="sm"
        variant="secondary"
        aria-label={`${issues.length} linked issues`}
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {issues.length} linked
      </Button>
      {open ? (
        <AnchoredPopover trigger={trigger} label="Linked issues" onClose={() => close(true)}>
          <ul className={styles.list}>
            {issues.map((issue) => (
              <li key={`${issue.system}:${issue.id}`}>
                <IssueBadge issue={issue} onRemove={() => onRemove(issue)} />
              </li>
            ))}
          </ul>
        </AnchoredPopover>
      ) : null}
    </>
  );
}
