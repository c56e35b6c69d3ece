// The Phase tab: overall progress, one row per planned phase with its live progress and what was
// recorded for it, and the loop-back passes that followed.
import { useEffect, useRef, useState } from "react";
import { MarkdownContent } from "../../markdown/MarkdownContent";
import { useStageRunStore } from "../../stores/stageRunStore";
import { usePaneValue } from "../../stores/taskViewStore";
import type { TaskRecord } from "../../tasks/types";
import { Badge } from "../../ui/Badge";
import { CollapsibleRegion, DisclosureArrow } from "../../ui/disclosure";
import { Icon } from "../../ui/Icon";
import {
  activePhasePill,
  activeProgress,
  expansionAfter,
  overallPercentage,
  loopBackEntries,
  phaseCounts,
  phaseDetail,
  phasePlan,
  phaseState,
  phaseStatusOf,
  recordedContext,
  runAtWork,
  type PhasePill,
  type PhaseState,
} from "./implementationModel";
import styles from "./intel.module.css";

function ProgressBar({ value, max, label }: { value: number; max: number; label?: string }) {
  const share = max > 0 ? Math.min(100, Math.max(0, (value / max) * 100)) : 0;
  return (
    <div
      className={styles.track}
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={max}
      aria-valuenow={value}
    >
      <div className={styles.fill} style={{ width: `${share}%` }} />
    </div>
  );
}

export function PhaseProgressPanel({
  task,
  readOnly,
  loopBackActive,
  runStatus,
}: {
  task: TaskRecord;
  readOnly: boolean;
  loopBackActive: boolean;
  /** The pane's run of the stage; none for a read-only record. */
  runStatus?: string;
}) {
  const working = runAtWork(runStatus);
  const counts = phaseCounts(task);
  const planned = counts.total;
  const plan = phasePlan(task.body);
  const events = task.events ?? [];
  const live = useStageRunStore((state) => (readOnly ? undefined : state.phaseProgress[task.id]));
  const [stored, setExpanded] = usePaneValue<number[] | null>("phaseExpanded", task.id, null);
  const expanded = stored ?? (counts.completed < planned ? [counts.completed + 1] : []);
  const loopBacks = loopBackEntries(task.loopBackHistory);
  const [openLoopBacks, setOpenLoopBacks] = useState<ReadonlySet<number>>(new Set());

  // When one more phase is approved, the finished phase folds and the next one opens.
  const seenCompleted = useRef(counts.completed);
  useEffect(() => {
    const next = expansionAfter(expanded, seenCompleted.current, counts.completed, planned);
    seenCompleted.current = counts.completed;
    if (next) setExpanded(next);
    // Only the count's moves matter here.
  }, [counts.completed]);

  const toggle = (number: number) =>
    setExpanded(expanded.includes(number) ? expanded.filter((n) => n !== number) : [...expanded, number]);
  const shownPhase = planned === 0 ? 1 : Math.min(counts.completed + 1, planned);
  const active = counts.completed < planned ? activeProgress(counts.completed + 1, live, events).percentage : 0;
  const overall = overallPercentage(counts.completed, planned, active);
  const numbers = Array.from({ length: planned }, (_, i) => i + 1);

  return (
    <section className={styles.panel} role="complementary" aria-label="Implementation progress">
      <header className={styles.panelHeader}>
        <Icon name="code" size="sm" />
        <h2 className={styles.panelTitle}>Implementation Progress</h2>
      </header>
      <div className={styles.overall}>
        <span>{`Phase ${shownPhase} of ${planned}`}</span>
        <span className={styles.meta}>{`${overall}%`}</span>
      </div>
      <ProgressBar value={overall} max={100} label="Phase progress" />
      {numbers.length === 0 && loopBacks.length === 0 ? <p className={styles.empty}>No phases defined</p> : null}
      <ol className={styles.phaseList}>
        {numbers.map((number) => {
          const state = phaseState(number, counts.completed, planned);
          const progress =
            state === "active"
              ? activeProgress(number, live, events)
              : { percentage: state === "completed" ? 100 : 0, description: "" };
          const outcome = plan.outcomes.get(number);
          const open = expanded.includes(number);
          const detail = phaseDetail(
            plan.phases.find((phase) => phase.number === number),
            recordedContext(events, number),
          );
          return (
            // The item carries the row's summary name; the button keeps its visible text as its own.
            <li
              key={number}
              className={styles.phaseItem}
              data-state={state}
              aria-label={`Phase ${number}, ${outcome ?? `Phase ${number}`}, ${state}`}
            >
              <button
                type="button"
                className={styles.phaseRow}
                aria-expanded={open}
                aria-controls={`phase-${number}-context`}
                onClick={() => toggle(number)}
              >
                <PhaseMarker state={state} number={number} open={open} working={working} />
                <span className={styles.phaseLabel} title={outcome ?? undefined}>
                  {outcome ? `Phase ${number} \u2014 ${outcome}` : `Phase ${number}`}
                </span>
                {state === "active" ? <ActivePill pill={activePhasePill(phaseStatusOf(task), runStatus)} /> : null}
                <span className={styles.meta}>
                  {state === "active" && progress.percentage === 0 ? "\u2014" : `${progress.percentage}%`}
                </span>
              </button>
              <ProgressBar value={progress.percentage} max={100} label={`Phase ${number} progress`} />
              {state === "active" && progress.description !== "" ? (
                <p className={styles.description}>{progress.description}</p>
              ) : null}
              <CollapsibleRegion open={open} id={`phase-${number}-context`}>
                {detail === "" ? (
                  <p className={styles.empty}>No context recorded yet.</p>
                ) : (
                  <MarkdownContent source={detail} compact />
                )}
              </CollapsibleRegion>
            </li>
          );
        })}
      </ol>
      {loopBacks.length > 0 ? (
        <>
          <hr className={styles.separator} />
          <ol className={styles.phaseList}>
            {loopBacks.map((entry, at) => {
              const running = at === loopBacks.length - 1 && counts.completed < planned && loopBackActive && working;
              const open = openLoopBacks.has(at);
              const flip = () => {
                const next = new Set(openLoopBacks);
                if (open) next.delete(at);
                else next.add(at);
                setOpenLoopBacks(next);
              };
              return (
                <li key={at} className={styles.phaseItem}>
                  <button type="button" className={styles.phaseRow} aria-expanded={open} onClick={flip}>
                    {running ? <span className={styles.liveDot} aria-hidden="true" /> : <DisclosureArrow open={open} />}
                    <span className={styles.phaseLabel}>{`Loopback fix (from ${entry.fromStage})`}</span>
                    {running ? <Badge variant="active">running</Badge> : null}
                  </button>
                  <CollapsibleRegion open={open}>
                    <dl className={styles.facts}>
                      <dt>Reason</dt>
                      <dd>{entry.reason}</dd>
                      {entry.detail ? (
                        <>
                          <dt>Detail</dt>
                          <dd>{entry.detail}</dd>
                        </>
                      ) : null}
                      <dt>Sent by</dt>
                      <dd>{entry.sender}</dd>
                      <dt>When</dt>
                      <dd>{entry.occurredAt}</dd>
                    </dl>
                  </CollapsibleRegion>
                </li>
              );
            })}
          </ol>
        </>
      ) : null}
    </section>
  );
}

function PhaseMarker({
  state,
  number,
  open,
  working,
}: {
  state: PhaseState;
  number: number;
  open: boolean;
  working: boolean;
}) {
  if (state === "completed") return <DisclosureArrow open={open} />;
  // The live mark only while an agent works the phase; a phase left by an ended run shows its number.
  if (state === "active" && working) return <span className={styles.liveDot} aria-hidden="true" />;
  return <span className={styles.number}>{number}</span>;
}

function ActivePill({ pill }: { pill: PhasePill | null }) {
  return pill ? <Badge variant={pill.variant}>{pill.label}</Badge> : null;
}
