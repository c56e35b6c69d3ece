// One task awaiting merge in the queue: its pull request, git state, checks and the action that fits.
import { useState } from "react";
import { openExternalLink } from "../commands/plugins";
import { reportError } from "../reporting/crash";
import { useAppStore } from "../stores/appStore";
import { usePullRequestQueueStore } from "../stores/pullRequestQueueStore";
import { RequestChangesDialog } from "../taskActions/RequestChangesDialog";
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { prRowStatus, type PullRequestRow, type RowStatus } from "../models/prRowStatus";
import {
  actionNote,
  checksText,
  commentsText,
  gitState,
  referenceText,
  sendBackWording,
  statusBadge,
  statusDot,
} from "./rowDisplay";
import styles from "./PullRequestQueueView.module.css";

const openGithub = (url: string) =>
  openExternalLink(url).catch((error: unknown) => reportError({ category: "pullRequests.openOnGithub" }, error));

export function PullRequestRowView({ row, now }: { row: PullRequestRow; now: number }) {
  const status = prRowStatus(row);
  const taskId = row.taskId ?? "";
  const title = row.title ?? taskId;
  const badge = statusBadge(status);
  const comments = commentsText(row, now);
  const git = gitState(row);
  const base = row.baseRefName ?? null;

  return (
    <div
      className={styles.row}
      role="row"
      data-task-id={taskId}
      data-ready={status.action.kind === "merge" ? "true" : undefined}
    >
      <div className={styles.prCell} role="cell">
        <div className={styles.titleLine}>
          <span className={styles.dot} data-dot={statusDot(status.label)} role="img" aria-label={status.label} />
          <button
            type="button"
            className={styles.titleButton}
            aria-label={`Open ${title} in korvane`}
            onClick={() => useAppStore.getState().openTab({ id: taskId, title, type: "task" })}
          >
            {title}
          </button>
        </div>
        <div className={styles.meta}>
          {badge ? (
            <span className={styles.badge} data-kind={badge.kind}>
              {badge.text}
            </span>
          ) : null}
          <span className={styles.mono}>{referenceText(row)}</span>
          {base ? (
            <span className={styles.mono} title={`Merges into ${base}`}>
              → {base}
            </span>
          ) : null}
          {comments ? (
            <span className={styles.comments} title={row.comments?.lastBody ?? undefined}>
              {comments}
            </span>
          ) : null}
        </div>
      </div>
      <div role="cell">
        {row.prUrl ? (
          <a
            className={styles.githubLink}
            href={row.prUrl}
            target="_blank"
            rel="noreferrer noopener"
            // Named by the words it shows, so that speaking them reaches it; the tooltip says whose it is.
            title={`View the pull request for ${title} on GitHub`}
            onClick={(event) => {
              event.preventDefault();
              void openGithub(row.prUrl as string);
            }}
          >
            <Icon name="external" size="sm" color="inherit" />
            View on GitHub
          </a>
        ) : null}
      </div>
      <div role="cell" className={styles.gitState} data-tone={git.tone}>
        {git.text}
      </div>
      <div role="cell" className={styles.mono}>
        {checksText(row)}
      </div>
      <div role="cell">
        <RowActionCell row={row} status={status} title={title} />
      </div>
    </div>
  );
}

function RowActionCell({ row, status, title }: { row: PullRequestRow; status: RowStatus; title: string }) {
  const taskId = row.taskId ?? "";
  const busy = usePullRequestQueueStore((s) => s.busyTaskId !== null && s.busyTaskId === taskId);
  const error = usePullRequestQueueStore((s) => s.rowErrors[taskId] ?? null);
  const [sending, setSending] = useState(false);
  const store = usePullRequestQueueStore.getState;
  const action = status.action;

  if (action.kind === "pending") return <span className={styles.muted}>Checking mergeability…</span>;
  if (action.kind === "none") return <span className={styles.muted}>{action.reason}</span>;

  const errorText = error ? (
    <span className={styles.rowError} role="alert">
      {error}
    </span>
  ) : null;

  if (action.kind === "merge") {
    const number = typeof row.prNumber === "number" ? row.prNumber : null;
    return (
      <div className={styles.action}>
        <Button
          variant="accent"
          size="sm"
          loading={busy}
          disabled={number === null}
          onClick={() => number !== null && void store().merge(taskId, number)}
        >
          Merge
        </Button>
        {errorText}
      </div>
    );
  }

  if (action.kind === "fixNow") {
    return (
      <div className={styles.action}>
        <Button
          variant="primary"
          size="sm"
          loading={busy}
          onClick={() => void store().fixNow(taskId, row.baseRefName ?? null)}
        >
          Fix now
        </Button>
        <span className={styles.note}>{actionNote(row, "fixNow")}</span>
        {errorText}
      </div>
    );
  }

  const wording = sendBackWording(row);
  return (
    <div className={styles.action}>
      <Button variant="secondary" size="sm" loading={busy} onClick={() => setSending(true)}>
        Send back to implementation
      </Button>
      <span className={styles.note}>{actionNote(row, "sendBack")}</span>
      <RequestChangesDialog
        open={sending}
        onClose={() => setSending(false)}
        onSubmit={(feedback) => store().sendBack(taskId, feedback)}
        title="Send back to implementation"
        submitLabel="Send back to implementation"
        stage={wording.stage}
        taskTitle={title}
        initialFeedback={wording.feedback}
      />
    </div>
  );
}
