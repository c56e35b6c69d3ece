// The Tests tab: the agent's manual test steps for a phase, ticked by the builder, with the strip
// that switches to an approved phase's archived list.
import { useEffect, useMemo } from "react";
import { renderInlineMarkdown } from "../../markdown/renderMarkdown";
import { captureAnalyticsEvent } from "../../reporting/analytics";
import type { TaskEvent } from "../../tasks/types";
import { Icon } from "../../ui/Icon";
import { approvedPhases, clockText, escapedStep, manualTestsFor, type ManualTestList } from "./implementationModel";
import { useManualTestChecksStore, usePhaseChecks } from "./manualTestChecksStore";
import banners from "../../taskPage/banners.module.css";
import styles from "./intel.module.css";

export interface ManualTestsPanelProps {
  taskId: string;
  events: readonly TaskEvent[];
  total: number;
  currentPhase: number;
  /** The phase chosen on the strip; null is the current one. */
  selectedPhase: number | null;
  onSelectPhase: (phase: number | null) => void;
  readOnly: boolean;
}

export function PhaseStrip({
  total,
  currentPhase,
  approved,
  selected,
  onSelect,
}: {
  total: number;
  currentPhase: number;
  approved: ReadonlySet<number>;
  selected: number;
  onSelect: (phase: number | null) => void;
}) {
  return (
    <div className={styles.strip} role="tablist" aria-label="Manual test list phase navigator">
      {Array.from({ length: total }, (_, i) => i + 1).map((number) => {
        const choosable = approved.has(number) || number === currentPhase;
        return (
          <button
            key={number}
            type="button"
            role="tab"
            className={styles.pill}
            aria-selected={number === selected}
            disabled={!choosable}
            onClick={() => onSelect(number === currentPhase ? null : number)}
          >
            {approved.has(number) ? <Icon name="success" size="sm" color="success" /> : null}
            {`Phase ${number}`}
          </button>
        );
      })}
    </div>
  );
}

export function ManualTestsPanel(props: ManualTestsPanelProps) {
  const { taskId, events, total, currentPhase, selectedPhase, onSelectPhase } = props;
  const shown = selectedPhase ?? currentPhase;
  const list = manualTestsFor(events, shown - 1);
  const hydrate = useManualTestChecksStore((state) => state.hydrateFromEvents);
  useEffect(() => hydrate(taskId, events), [hydrate, taskId, events]);
  const approved = useMemo(() => approvedPhases(events), [events]);
  if (!list) return null;
  const readOnly = props.readOnly || shown !== currentPhase;
  return (
    <section className={styles.panel} role="complementary" aria-label="Manual tests">
      <ManualTestList
        taskId={taskId}
        index={shown - 1}
        list={list}
        readOnly={readOnly}
        approvedPhase={approved.has(shown)}
        number={shown}
        otherPhase={selectedPhase !== null && selectedPhase !== currentPhase}
        onBack={() => onSelectPhase(null)}
      >
        <PhaseStrip
          total={total}
          currentPhase={currentPhase}
          approved={approved}
          selected={shown}
          onSelect={onSelectPhase}
        />
      </ManualTestList>
    </section>
  );
}

interface ListProps {
  taskId: string;
  index: number;
  number: number;
  list: ManualTestList;
  readOnly: boolean;
  /** Approved by the builder: a read-only list alone (a cancelled task's) was never approved. */
  approvedPhase: boolean;
  otherPhase: boolean;
  onBack: () => void;
  children: React.ReactNode;
}

function ManualTestList({
  taskId,
  index,
  number,
  list,
  readOnly,
  approvedPhase,
  otherPhase,
  onBack,
  children,
}: ListProps) {
  const checks = usePhaseChecks(taskId, index);
  const checked = list.items.filter((_, step) => checks.has(step)).length;
  const total = list.items.length;
  const toggle = (step: number, value: boolean) => {
    useManualTestChecksStore.getState().setCheck(taskId, index, step, value);
    const after = useManualTestChecksStore.getState().getChecks(taskId, index);
    captureAnalyticsEvent("manual_tests.engaged", {
      task_id: taskId,
      phase: index,
      checked: value,
      checked_count: after.size,
      total_count: total,
    });
  };
  return (
    <>
      <header className={styles.panelHeader}>
        <Icon name="list" size="sm" />
        <h2 className={styles.panelTitle}>Manual Tests</h2>
        <span className={styles.meta} data-testid="manual-tests-count">
          {!readOnly && checked === total ? <Icon name="success" size="sm" color="success" /> : null}
          {`${checked} of ${total} ${readOnly ? "archived" : "checked"}`}
        </span>
      </header>
      {children}
      <p className={styles.subtitle}>
        <span>{list.phaseTitle ? `Phase ${number}: ${list.phaseTitle}` : `Phase ${number}`}</span>
        {approvedPhase ? (
          <span className={styles.approved}>
            <Icon name="success" size="sm" color="success" />
            {`Approved${clockText(list.timestamp) ? ` \u00b7 ${clockText(list.timestamp)}` : ""}`}
          </span>
        ) : null}
        {otherPhase ? (
          <button type="button" className={banners.toggle} onClick={onBack}>
            Back to current
          </button>
        ) : null}
      </p>
      <ol className={styles.steps}>
        {list.items.map((description, step) => {
          const id = `manual-tests-step-${taskId}-${step}`;
          return (
            <li key={step} className={styles.step}>
              <input
                id={id}
                type="checkbox"
                checked={checks.has(step)}
                disabled={readOnly}
                onChange={(event) => toggle(step, event.target.checked)}
              />
              <label
                htmlFor={id}
                className={styles.stepText}
                // A press on a copy chip copies; it must not tick the step as well.
                onClick={(event) => {
                  if ((event.target as HTMLElement).closest("[data-copy]")) event.preventDefault();
                }}
              >
                <span>{`${step + 1}. `}</span>
                <span
                  dangerouslySetInnerHTML={{
                    __html: renderInlineMarkdown(escapedStep(description), { copyableCode: true }),
                  }}
                />
              </label>
            </li>
          );
        })}
      </ol>
    </>
  );
}
