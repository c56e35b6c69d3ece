// The suggest path: ask an agent for starter tasks, follow its run, and start one of them.
import { useRef, useState } from "react";
import { displayError } from "../../commands/errors";
import { captureAnalyticsEvent } from "../../reporting/analytics";
import { useTaskSuggestionsStore, type TaskSuggestion } from "../../stores/taskSuggestionsStore";
import { Badge } from "../../ui/Badge";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { Spinner } from "../../ui/Spinner";
import { FIRST_TASK_EVENTS } from "./firstTaskPaths";
import { splitBrief } from "./suggestionBrief";
import styles from "./FirstTaskView.module.css";

const text = (value: unknown): string => (typeof value === "string" ? value : "");

interface SuggestPanelProps {
  onSuggestRequest: () => Promise<void>;
  onSuggestionPick: (suggestion: TaskSuggestion) => Promise<void>;
}

export function SuggestPanel({ onSuggestRequest, onSuggestionPick }: SuggestPanelProps) {
  const status = useTaskSuggestionsStore((s) => s.status);
  const stored = useTaskSuggestionsStore((s) => s.proposals);
  // The proposals come from an agent: an entry that is not a record is no card.
  const proposals = stored.filter(
    (proposal): proposal is TaskSuggestion => typeof proposal === "object" && proposal !== null,
  );
  const [pendingPick, setPendingPick] = useState<number | null>(null);
  // Held apart from the render state so two presses in one frame still make one pick.
  const picking = useRef(false);
  const hasProposals = status === "completed" && proposals.length > 0;

  const request = async () => {
    const store = useTaskSuggestionsStore.getState();
    // Read from the store, not the render: a second press before the re-render is still one run.
    if (store.status === "running") return;
    store.setRunning();
    captureAnalyticsEvent(FIRST_TASK_EVENTS.suggestRequested);
    try {
      await onSuggestRequest();
    } catch (error) {
      console.error("[first-task] suggest request failed", error);
      useTaskSuggestionsStore.getState().setFailed(displayError(error));
    }
  };

  const pick = async (index: number, suggestion: TaskSuggestion) => {
    if (picking.current) return;
    picking.current = true;
    setPendingPick(index);
    try {
      await onSuggestionPick(suggestion);
      // Success leaves the view; the pick stays pending so no second card starts meanwhile.
    } catch (error) {
      console.error("[first-task] suggestion pick failed", error);
      picking.current = false;
      setPendingPick(null);
    }
  };

  return (
    <div className={styles.panelBody}>
      <div className={styles.panelHead}>
        <span className={styles.panelLabel}>
          {hasProposals ? "Tasks worth building" : "Let korvane suggest a task"}
        </span>
        {status === "completed" || status === "failed" ? (
          <Button variant="ghost" size="sm" disabled={pendingPick !== null} onClick={() => void request()}>
            <Icon name="refresh" size="sm" color="inherit" />
            Suggest again
          </Button>
        ) : null}
      </div>
      {status === "idle" ? (
        <>
          <p className={styles.hint}>
            korvane reads through your codebase and proposes three right-sized tasks you could build first. Nothing runs
            until you pick one.
          </p>
          <div className={styles.actions}>
            <Button onClick={() => void request()}>Suggest 3 tasks</Button>
          </div>
        </>
      ) : null}
      {status === "running" ? (
        <p className={styles.running} role="status">
          <Spinner size="sm" />
          <span>
            <strong>Looking through your codebase…</strong> this can take up to a minute. You can switch paths anytime.
          </span>
        </p>
      ) : null}
      {status === "failed" ? (
        <p className={styles.hint}>
          korvane couldn't put together suggestions just now. Try again, or write your own task or import one instead.
        </p>
      ) : null}
      {status === "completed" && proposals.length === 0 ? (
        <p className={styles.hint}>
          korvane didn't find a clear task to suggest. Try again, or write your own task or import one instead.
        </p>
      ) : null}
      {hasProposals ? (
        <ul className={styles.cards} aria-label="Suggested tasks">
          {proposals.map((proposal, index) => {
            const title = text(proposal.title);
            const type = text(proposal.type).trim();
            const { what, why } = splitBrief(proposal.brief);
            return (
              <li key={index} className={styles.card}>
                <div className={styles.cardHead}>
                  <span className={styles.cardTitle}>{title}</span>
                  {type !== "" ? <Badge>{type}</Badge> : null}
                </div>
                {what !== "" ? <p className={styles.cardWhat}>{what}</p> : null}
                {why !== "" ? (
                  <p className={styles.cardWhy}>
                    <span className={styles.whyTag}>WHY</span>
                    <span>{why}</span>
                  </p>
                ) : null}
                <div className={styles.actions}>
                  <Button
                    size="sm"
                    aria-label={`Start this task: ${title}`}
                    loading={pendingPick === index}
                    disabled={pendingPick !== null && pendingPick !== index}
                    onClick={() => void pick(index, proposal)}
                  >
                    Start this task
                  </Button>
                </div>
              </li>
            );
          })}
        </ul>
      ) : null}
    </div>
  );
}
