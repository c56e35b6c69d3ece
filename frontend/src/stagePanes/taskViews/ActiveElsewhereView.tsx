// A task whose state belongs to another builder's machine: read-only here, saying who owns it
// and where it stands. The stage bar still lets each stage's pane be read.
import { useTaskStore } from "../../stores/taskStore";
import { useTask } from "../../tasks/useTask";
import { StageNavBar } from "../../taskPage/StageNavBar";
import type { StagePaneProps } from "../../taskPage/stagePaneProps";
import { Avatar } from "../../ui/Avatar";
import { chooseStage, Fact, PadlockGlyph, StagePill, StateChip, TaskViewHero } from "./TaskViewParts";
import styles from "./TaskViews.module.css";

const STATEMENT =
  "This task is active on another machine and is read-only here. You can browse its stages, but only the owning machine can advance it while it stays in the pipeline.";

export function ActiveElsewhereView({ taskId }: StagePaneProps) {
  const summary = useTaskStore((state) => state.tasks[taskId]);
  const { task } = useTask(taskId);
  if (!summary) return null;

  const ownerName = summary.ownerBuilder?.displayName?.trim();

  return (
    <div className={styles.view} data-testid="active-elsewhere-view">
      <StageNavBar
        taskId={taskId}
        currentStage={summary.stage}
        workflowStages={task?.workflow?.stages ?? null}
        onStageClick={chooseStage(taskId)}
        viewingStage={null}
        hideControls
        actions={<StateChip glyph={<PadlockGlyph />}>Active elsewhere</StateChip>}
      />
      <div className={styles.body}>
        <TaskViewHero glyph={<PadlockGlyph />} badge="Active elsewhere" title={summary.title} statement={STATEMENT} />
        <dl className={styles.facts}>
          <Fact label="Owner">
            {ownerName ? (
              <span className={styles.owner}>
                <Avatar displayName={ownerName} avatarUrl={summary.ownerBuilder?.avatarUrl ?? null} />
                {ownerName}
              </span>
            ) : (
              <span className={styles.muted}>another machine</span>
            )}
          </Fact>
          <Fact label="Current stage">
            <StagePill
              stage={summary.stage}
              phase={summary.phase}
              totalPhases={summary.totalPhases}
              colorVariable="--foreign-stage-color"
            />
          </Fact>
        </dl>
      </div>
    </div>
  );
}
