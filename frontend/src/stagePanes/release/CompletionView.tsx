// The work area of a finished task: what was built, how it shipped, its figures and what could come next.
import { useEffect, useId, useState, type ReactNode } from "react";
import { PULL_REQUEST_QUEUE_BUILT } from "../../surfaces/builtSurfaces";
import { openExternalLink } from "../../commands/plugins";
import { InlineMarkdown } from "../../markdown/InlineMarkdown";
import { MarkdownContent } from "../../markdown/MarkdownContent";
import { reportError } from "../../reporting/crash";
import { PULL_REQUESTS_TAB_ID, useAppStore } from "../../stores/appStore";
import { useBacklogStore, type BacklogItem } from "../../stores/backlogStore";
import { amendments } from "../../taskPage/amendments";
import { FollowUpTaskDialog } from "../../taskActions/FollowUpTaskDialog";
import { ReopenTaskDialog } from "../../taskActions/ReopenTaskDialog";
import { NewTaskDialog } from "../../taskCreation/NewTaskDialog";
import type { TaskRecord } from "../../tasks/types";
import { Badge } from "../../ui/Badge";
import { Button } from "../../ui/Button";
import { DisclosureArrow } from "../../ui/disclosure";
import { Icon } from "../../ui/Icon";
import {
  completionFigures,
  completionSubline,
  formatCount,
  formatDuration,
  formatLines,
  relativeTime,
  type CompletionFigures,
} from "./completionFigures";
import { backlogExcerpt, recap, recapIsEmpty, relatedBacklogItems, type Recap } from "./recap";
import { branchCleanup, mergeMilestone, pullRequestClosed, pullRequestMilestone } from "./releaseEvents";
import { triggerSync } from "../../commands/api/sync";
import { useUnpublishedMerge } from "../../stores/unpublishedMerge";
import styles from "./release.module.css";

// A closed pull request carries the task no longer: the next release opens a new one.
export const PR_CLOSED_TEXT =
  "This task’s pull request was closed without merging. Reopen it on GitHub, or send the task back to implementation: its next release opens a new pull request.";
export const PR_OPEN_TEXT =
  "This task’s pull request is open and waiting in the merge queue. It completes once the PR is merged.";

const openPullRequests = () =>
  useAppStore.getState().openTab({ id: PULL_REQUESTS_TAB_ID, title: "Pull requests", type: "pull-requests" });

export function CompletionView({ task, releaseNotes }: { task: TaskRecord; releaseNotes: string }) {
  const [dialog, setDialog] = useState<"reopen" | "followup" | null>(null);
  const [promoting, setPromoting] = useState<BacklogItem | null>(null);
  const events = task.events ?? [];
  const figures = completionFigures(task);
  const awaitingMerge = task.status === "awaiting_merge";
  // A merge kept here alone is not yet the team's: the page says so from its top, not "complete".
  const unpublished = useUnpublishedMerge(task);
  const summary = recap(task, releaseNotes);
  const changes = amendments(events);

  return (
    <div className={styles.completion} data-testid="completion-view">
      <header className={styles.hero}>
        <Badge variant={awaitingMerge || unpublished ? "warning" : "success"}>
          {awaitingMerge ? "Awaiting merge" : unpublished ? "Merged here, not published" : "Task complete"}
        </Badge>
        <h2 className={styles.heroTitle}>{task.title}</h2>
        <p className={styles.subline}>{completionSubline(task, figures)}</p>
      </header>
      {awaitingMerge ? (
        <div className={styles.notice} role="status">
          <span>{pullRequestClosed(events) ? PR_CLOSED_TEXT : PR_OPEN_TEXT}</span>
          {PULL_REQUEST_QUEUE_BUILT ? (
            <Button size="sm" variant="secondary" onClick={openPullRequests}>
              View in Pull requests
            </Button>
          ) : null}
        </div>
      ) : null}
      <Milestones task={task} />
      <div>
        <Button size="sm" variant="secondary" onClick={() => setDialog("reopen")}>
          Re-open
        </Button>
      </div>
      {recapIsEmpty(summary) ? null : <RecapSection recap={summary} />}
      {changes.length > 0 ? (
        <Block title="Mid-Flight Scope Changes">
          <ul className={styles.list}>
            {changes.map((change, index) => (
              <li key={`${change.timestamp}-${index}`}>
                <span>{`${change.actor} changed scope ${relativeTime(change.timestamp)}${change.during ? ` during ${change.during}` : ""}`}</span>
                {change.summary.trim() !== "" ? (
                  <span className={styles.muted}>
                    {" — "}
                    <InlineMarkdown text={change.summary} />
                  </span>
                ) : null}
              </li>
            ))}
          </ul>
        </Block>
      ) : null}
      <Kpis figures={figures} />
      <WhatsNext task={task} onPromote={setPromoting} />
      <ReopenTaskDialog
        open={dialog === "reopen"}
        onClose={() => setDialog(null)}
        taskId={task.id}
        taskTitle={task.title}
        onCreateFollowup={() => setDialog("followup")}
      />
      <FollowUpTaskDialog
        open={dialog === "followup"}
        onClose={() => setDialog(null)}
        parentTaskId={task.id}
        parentTitle={task.title}
      />
      <NewTaskDialog open={promoting !== null} onClose={() => setPromoting(null)} backlogItem={promoting} />
    </div>
  );
}

function Block({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className={styles.block} aria-label={title}>
      <h3 className={styles.blockTitle}>{title}</h3>
      {children}
    </section>
  );
}

function Milestones({ task }: { task: TaskRecord }) {
  const events = task.events ?? [];
  const merge = mergeMilestone(events);
  const pr = pullRequestMilestone(events);
  const cleanup = branchCleanup(events);
  const unpublished = useUnpublishedMerge(task);
  if (!merge && !pr && !cleanup) return null;
  const open = (url: string) =>
    openExternalLink(url).catch((error: unknown) => reportError({ category: "release.openPullRequest" }, error));
  return (
    <ul className={styles.milestones} aria-label="Milestones">
      {merge && unpublished ? (
        <li data-testid="merge-unpublished" role="status">
          <Icon name="warning" size="sm" color="inherit" />
          <span>{`Merged into ${unpublished.baseBranch} here, not published: origin refused the push.`}</span>{" "}
          <span className={styles.muted}>{unpublished.reason}</span>{" "}
          <Button
            size="sm"
            variant="secondary"
            onClick={() =>
              void triggerSync().catch((error: unknown) => reportError({ category: "release.sync" }, error))
            }
          >
            Sync now
          </Button>
        </li>
      ) : merge ? (
        <li
          title={`korvane auto-merged this task into ${merge.branch}.`}
          aria-label={`Merged into ${merge.branch} ${relativeTime(merge.at)}`}
        >
          <Icon name="branch" size="sm" color="inherit" />
          <span>Merged into</span> <code>{merge.branch}</code> <span>·</span> <span>{relativeTime(merge.at)}</span>
        </li>
      ) : null}
      {pr ? (
        <li>
          <a
            href={pr.url}
            className={styles.prLink}
            title={
              pr.state === "opened" ? `Open the pull request on ${pr.host}` : `Pull request ${pr.state} on ${pr.host}`
            }
            // The name holds the visible words whole, so speech control finds the link by what it shows.
            aria-label={`Pull request ${pr.state} · ${pr.host} ${relativeTime(pr.at)}`}
            onClick={(event) => {
              event.preventDefault();
              void open(pr.url);
            }}
          >
            <Icon name="external" size="sm" color="inherit" />
            <span>{`Pull request ${pr.state}`}</span> <span>·</span> <span>{pr.host}</span>
          </a>
        </li>
      ) : null}
      {cleanup ? (
        <li data-testid="branch-cleanup">
          {cleanup.removed ? (
            <>
              <Icon name="trash" size="sm" color="inherit" />
              <span>Remote branch removed</span> <code>{cleanup.branch}</code>
            </>
          ) : (
            <span className={styles.muted}>
              {`Could not remove the remote branch ${cleanup.branch}.`}
              {cleanup.reason ? ` ${cleanup.reason}` : ""} You can delete it manually from your git host.
            </span>
          )}
        </li>
      ) : null}
    </ul>
  );
}

function Folded({ title, children }: { title: ReactNode; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const id = useId();
  return (
    <div className={styles.folded}>
      <button
        type="button"
        className={styles.foldToggle}
        aria-expanded={open}
        aria-controls={id}
        onClick={() => setOpen(!open)}
      >
        <DisclosureArrow open={open} />
        {title}
      </button>
      {open ? <div id={id}>{children}</div> : null}
    </div>
  );
}

function RecapSection({ recap: r }: { recap: Recap }) {
  const counts = [
    r.accepted.length > 0 ? `${r.accepted.length} accepted` : null,
    r.decisions.length > 0 ? `${r.decisions.length} decisions` : null,
  ].filter(Boolean);
  return (
    <Block title="Recap">
      {r.built ? (
        <div>
          <h4 className={styles.partTitle}>What we built</h4>
          <p className={styles.paragraph}>
            <InlineMarkdown text={r.built} />
          </p>
        </div>
      ) : null}
      {r.userChanges.length > 0 ? (
        <div>
          <h4 className={styles.partTitle}>What changed for users</h4>
          <ul className={styles.list}>
            {r.userChanges.map((item, index) => (
              <li key={index}>
                <InlineMarkdown text={item} />
              </li>
            ))}
          </ul>
        </div>
      ) : null}
      {counts.length > 0 ? (
        <Folded
          title={
            <span>
              Highlights <span className={styles.muted}>({counts.join(", ")})</span>
            </span>
          }
        >
          {r.accepted.length > 0 ? (
            <>
              <h4 className={styles.partTitle}>Accepted criteria</h4>
              <ul className={styles.list}>
                {r.accepted.map((item, index) => (
                  <li key={index}>
                    <InlineMarkdown text={item} />
                  </li>
                ))}
              </ul>
            </>
          ) : null}
          {r.decisions.length > 0 ? (
            <>
              <h4 className={styles.partTitle}>Key decisions</h4>
              <ul className={styles.list}>
                {r.decisions.map((item, index) => (
                  <li key={index}>
                    <InlineMarkdown text={item.decision} />
                    {item.rationale ? (
                      <span className={styles.muted}>
                        {" — "}
                        <InlineMarkdown text={item.rationale} />
                      </span>
                    ) : null}
                  </li>
                ))}
              </ul>
            </>
          ) : null}
        </Folded>
      ) : null}
      {r.releaseNotes ? (
        <Folded title="Release notes">
          <MarkdownContent source={r.releaseNotes} compact />
        </Folded>
      ) : null}
    </Block>
  );
}

function Kpis({ figures }: { figures: CompletionFigures }) {
  const tiles: { label: string; value: string; accent?: boolean }[] = [
    { label: "Time", value: formatDuration(figures.timeMs) },
    { label: "Phases", value: formatCount(figures.phases) },
    { label: "Revisions", value: formatCount(figures.revisions) },
    { label: "Files", value: formatCount(figures.files) },
    { label: "Lines added", value: formatLines(figures.linesAdded, "+"), accent: (figures.linesAdded ?? 0) > 0 },
    { label: "Lines removed", value: formatLines(figures.linesRemoved, "-") },
  ];
  return (
    <Block title="KPIs">
      <dl className={styles.kpis}>
        {tiles.map((tile) => (
          <div key={tile.label} className={styles.kpi} data-accent={tile.accent ? "true" : undefined}>
            <dt>{tile.label}</dt>
            <dd>{tile.value}</dd>
          </div>
        ))}
      </dl>
    </Block>
  );
}

function WhatsNext({ task, onPromote }: { task: TaskRecord; onPromote: (item: BacklogItem) => void }) {
  const items = useBacklogStore((state) => state.items);
  useEffect(() => {
    void useBacklogStore.getState().refresh();
  }, []);
  const related = relatedBacklogItems(task, Object.values(items));
  return (
    <Block title="What's next">
      {related.length === 0 ? (
        <p className={styles.muted}>No adjacent items in the backlog yet.</p>
      ) : (
        <div className={styles.cards}>
          {related.map((item) => (
            <article key={item.id} className={styles.card} data-testid="related-item">
              <strong>{item.title?.trim() ? item.title : item.rawText}</strong>
              <div className={styles.pills}>
                {typeof item.epic === "string" && item.epic ? <span className={styles.pill}>{item.epic}</span> : null}
                {typeof item.module === "string" && item.module ? (
                  <span className={styles.pill}>{item.module}</span>
                ) : null}
              </div>
              <p className={styles.muted}>{backlogExcerpt(item)}</p>
              <Button size="sm" variant="secondary" onClick={() => onPromote(item)}>
                Promote to task
              </Button>
            </article>
          ))}
        </div>
      )}
    </Block>
  );
}
