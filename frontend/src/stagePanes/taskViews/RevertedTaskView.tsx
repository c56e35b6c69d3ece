// A task reverted to the backlog: a record of the revert and the way back to its backlog item.
// The stage bar stays usable, so each stage's pane can still be read.
import { useEffect, useState } from "react";
import { BACKLOG_VIEW_BUILT } from "../../surfaces/builtSurfaces";
import { BACKLOG_TAB_ID, useAppStore } from "../../stores/appStore";
import { useBacklogStore } from "../../stores/backlogStore";
import { useTaskStore } from "../../stores/taskStore";
import { StageNavBar } from "../../taskPage/StageNavBar";
import type { StagePaneProps } from "../../taskPage/stagePaneProps";
import { Button } from "../../ui/Button";
import { ArrowGlyph, chooseStage, Fact, ReturnGlyph, StagePill, StateChip, TaskViewHero } from "./TaskViewParts";
import { ageText, dateTimeText, readTime } from "./taskViewText";
import styles from "./TaskViews.module.css";

const STATEMENT =
  "This task is no longer active. The work was returned to the backlog and can be picked up again from its backlog item.";

/** The clock an age is shown against, moved on twice a minute. */
function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), 30_000);
    return () => window.clearInterval(timer);
  }, []);
  return now;
}

function openBacklogItem(itemId: string | null): void {
  useBacklogStore.getState().setSelectedItem(itemId);
  useAppStore.getState().openTab({ id: BACKLOG_TAB_ID, title: "Backlog", type: "backlog" });
}

export function RevertedTaskView({ taskId }: StagePaneProps) {
  const summary = useTaskStore((state) => state.tasks[taskId]);
  const now = useNow();
  if (!summary) return null;

  const revertedAt = readTime(summary.cancelledAt);
  const itemId = summary.revertedBacklogItemId || summary.sourceId || null;

  return (
    <div className={styles.view} data-testid="reverted-task-view">
      <StageNavBar
        taskId={taskId}
        currentStage={summary.stage}
        onStageClick={chooseStage(taskId)}
        viewingStage={null}
        archived
        actions={<StateChip glyph={<ReturnGlyph />}>Reverted</StateChip>}
      />
      <div className={styles.body}>
        <TaskViewHero glyph={<ReturnGlyph />} badge="Reverted to backlog" title={summary.title} statement={STATEMENT} />
        <dl className={styles.facts}>
          <Fact label="Reverted">
            {revertedAt ? (
              <>
                <span>{ageText(now - revertedAt.getTime())}</span>
                <span className={styles.sub}>{dateTimeText(revertedAt)}</span>
              </>
            ) : (
              <span className={styles.muted}>Time not recorded</span>
            )}
          </Fact>
          <Fact label="Stage at revert">
            <StagePill
              stage={summary.stage}
              phase={summary.phase}
              totalPhases={summary.totalPhases}
              colorVariable="--reverted-stage-color"
            />
          </Fact>
        </dl>
        {BACKLOG_VIEW_BUILT ? (
          <div className={styles.actions}>
            <Button variant="secondary" onClick={() => openBacklogItem(itemId)}>
              <ArrowGlyph />
              {itemId ? "View backlog item" : "Open backlog"}
            </Button>
          </div>
        ) : null}
      </div>
    </div>
  );
}
