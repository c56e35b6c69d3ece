// The "Pull requests" tab: every task awaiting its merge, with what each pull request needs next.
import { useEffect, useState } from "react";
import { usePullRequestPolling, usePullRequestQueueStore } from "../stores/pullRequestQueueStore";
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { useViewShown } from "../ui/viewShown";
import surfaces from "../ui/surfaces.module.css";
import { PullRequestRowView } from "./PullRequestRowView";
import { formatAge, queueSummary, sortRows } from "./rowDisplay";
import styles from "./PullRequestQueueView.module.css";

const AGE_TICK_MS = 30_000;

/** The current time, moved on now and then so the ages shown stay near the truth. */
function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), AGE_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

const refresh = () => void usePullRequestQueueStore.getState().refresh();

export function PullRequestQueueView() {
  // Kept hidden behind another tab, the queue asks GitHub nothing; shown again, it polls at once.
  usePullRequestPolling(useViewShown());
  const rows = usePullRequestQueueStore((s) => s.rows);
  const loading = usePullRequestQueueStore((s) => s.loading);
  const polling = usePullRequestQueueStore((s) => s.polling);
  const error = usePullRequestQueueStore((s) => s.error);
  const setupNeeded = usePullRequestQueueStore((s) => s.setupNeeded);
  const lastSuccessAt = usePullRequestQueueStore((s) => s.lastSuccessAt);
  const now = useNow();

  const showSetup = setupNeeded && rows.length === 0;
  const summary = rows.length > 0 && !setupNeeded ? queueSummary(rows) : null;

  return (
    <div className={styles.view} data-testid="pull-request-queue">
      <header className={styles.header}>
        <h1 className={styles.title}>Pull requests</h1>
        {summary ? (
          <>
            <span className={styles.count}>{summary.awaiting}</span>
            {summary.pill ? <span className={styles.pill}>{summary.pill}</span> : null}
          </>
        ) : null}
        <span className={styles.headerEnd}>
          <Button variant="secondary" size="sm" aria-label="Refresh the merge queue" onClick={refresh}>
            <span className={styles.refreshIcon} data-spinning={polling ? "true" : undefined}>
              <Icon name="refresh" size="sm" color="inherit" />
            </span>
            Refresh
          </Button>
        </span>
      </header>
      <div className={styles.body}>
        {showSetup ? (
          <SetupCard />
        ) : (
          <>
            {/* A sign-in lost while rows are on screen still says that they are old. */}
            {error !== null ? (
              <div className={styles.errorStrip} role="alert">
                <div className={styles.errorText}>
                  <strong>Couldn't refresh the merge queue.</strong>{" "}
                  <span className={styles.errorDetail}>
                    {error}
                    {lastSuccessAt !== null
                      ? ` · Showing the last result from ${formatAge(lastSuccessAt, now)}.`
                      : null}
                  </span>
                </div>
                <Button variant="secondary" size="sm" onClick={refresh}>
                  Retry
                </Button>
              </div>
            ) : null}
            <QueueContent loading={loading} now={now} />
          </>
        )}
      </div>
    </div>
  );
}

function QueueContent({ loading, now }: { loading: boolean; now: number }) {
  const rows = usePullRequestQueueStore((s) => s.rows);
  const error = usePullRequestQueueStore((s) => s.error);
  const lastSuccessAt = usePullRequestQueueStore((s) => s.lastSuccessAt);
  if (rows.length === 0) {
    if (loading) return <p className={styles.loading}>Loading the merge queue…</p>;
    if (lastSuccessAt === null || error !== null) return null;
    return (
      <div className={styles.empty}>
        <h2 className={styles.emptyTitle}>No pull requests awaiting merge</h2>
        <p className={styles.emptyText}>
          When a task finishes behind an open pull request, it shows up here ready to merge. Nothing is waiting right
          now.
        </p>
      </div>
    );
  }
  return (
    <div className={styles.table} role="table" aria-label="Pull requests awaiting merge">
      <div className={styles.columns} role="row">
        <span role="columnheader">Pull request</span>
        <span role="columnheader">
          <span className={surfaces.visuallyHidden}>GitHub link</span>
        </span>
        <span role="columnheader">Git state</span>
        <span role="columnheader">Checks</span>
        <span role="columnheader">Action</span>
      </div>
      {sortRows(rows).map((row, index) => (
        <PullRequestRowView key={row.taskId ?? `row-${index}`} row={row} now={now} />
      ))}
    </div>
  );
}

function SetupCard() {
  return (
    <section className={styles.setup} aria-labelledby="pull-request-setup-title">
      <div className={styles.setupHead}>
        <h2 id="pull-request-setup-title" className={styles.setupTitle}>
          GitHub CLI needed
        </h2>
        <span className={styles.setupBadge}>Setup needed</span>
      </div>
      <p className={styles.setupText}>
        korvane merges pull requests through GitHub's command-line tool. It isn't installed or signed in, so the queue
        can't be loaded. To fix it:
      </p>
      <ol className={styles.steps}>
        <li>
          Install the GitHub CLI (<code>gh</code>)
        </li>
        <li>
          Sign in with <code>gh auth login</code>
        </li>
      </ol>
      <div>
        <Button variant="secondary" size="sm" onClick={refresh}>
          Re-check
        </Button>
      </div>
    </section>
  );
}
