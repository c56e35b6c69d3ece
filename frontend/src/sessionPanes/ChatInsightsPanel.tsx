// The right column of a chat tab: the insights the agent recorded, grouped by kind with the newest
// first, and the way to turn them into a task.
import { useId, useState } from "react";
import type { ChatRecord } from "../stores/chatStore";
import { Button } from "../ui/Button";
import { DisclosureArrow } from "../ui/disclosure";
import { Icon } from "../ui/Icon";
import { useKeepClearOfNotices } from "../ui/toastClearance";
import { InsightBadge } from "./InsightBadge";
import { groupByKind, knownInsights, type Insight } from "./insights";
import styles from "./InsightsPanel.module.css";

export interface ChatInsightsPanelProps {
  chat: ChatRecord;
  onCreateTask: () => void;
}

export const promotedTasksText = (count: number): string => `${count} ${count === 1 ? "task" : "tasks"} promoted`;

function InsightRow({ insight, promoted }: { insight: Insight; promoted: boolean }) {
  const [open, setOpen] = useState(false);
  // The agent's ids are not fit for the page's: they may hold spaces or repeat another element's id.
  const detailId = useId();
  return (
    <li className={styles.row} data-insight-id={insight.id} data-promoted={promoted ? "true" : undefined}>
      <button
        type="button"
        className={styles.rowButton}
        data-disclosure-trigger=""
        aria-expanded={open}
        aria-controls={detailId}
        onClick={() => setOpen(!open)}
      >
        <DisclosureArrow open={open} />
        <InsightBadge kind={insight.kind} />
        <span className={styles.rowTitle} title={insight.title}>
          {insight.title}
        </span>
      </button>
      {open ? (
        <div id={detailId} className={styles.detail}>
          {insight.summary ? <p className={styles.summary}>{insight.summary}</p> : null}
          {insight.fileRefs.length > 0 ? (
            <p className={styles.files}>
              <span className={styles.filesLabel}>Files:</span>{" "}
              <span className={styles.paths}>{insight.fileRefs.join(", ")}</span>
            </p>
          ) : null}
          {promoted ? <p className={styles.promotedNote}>Promoted to a task</p> : null}
        </div>
      ) : null}
    </li>
  );
}

export function ChatInsightsPanel({ chat, onCreateTask }: ChatInsightsPanelProps) {
  const insights = knownInsights(chat.insights);
  const promoted = new Set(chat.promotedInsightIds);
  const tasks = chat.promotedTaskIds.length;
  const keepClear = useKeepClearOfNotices<HTMLDivElement>();
  return (
    <aside className={styles.panel} aria-label="Chat insights" data-recording-allow="">
      <div className={styles.header}>
        <h2 className={styles.heading}>INSIGHTS</h2>
        <span className={styles.count} role="note" aria-label={`${insights.length} insights`}>
          · {insights.length}
        </span>
      </div>
      <div className={styles.list}>
        {insights.length === 0 ? (
          <div className={styles.empty}>
            <Icon name="chat" size="md" />
            <p>No insights yet — the agent will note them as you talk.</p>
          </div>
        ) : (
          groupByKind(insights).map((group) => (
            <section key={group.kind} className={styles.group} aria-label={group.heading}>
              <h3 className={styles.groupHeading}>{group.heading}</h3>
              <ul className={styles.rows}>
                {[...group.insights].reverse().map((insight) => (
                  <InsightRow key={insight.id} insight={insight} promoted={promoted.has(insight.id)} />
                ))}
              </ul>
            </section>
          ))
        )}
      </div>
      <div ref={keepClear} className={styles.footer}>
        {tasks > 0 ? (
          <span className={styles.promoted} role="note" aria-label={`${tasks} task(s) promoted from this chat`}>
            {promotedTasksText(tasks)}
          </span>
        ) : null}
        <Button
          variant="accent"
          size="sm"
          className={styles.create}
          aria-label="Create task from this chat"
          disabled={insights.length === 0}
          onClick={onCreateTask}
        >
          + Create task
        </Button>
      </div>
    </aside>
  );
}
