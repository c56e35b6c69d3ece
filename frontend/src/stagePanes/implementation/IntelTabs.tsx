// The intel column beside the implementation terminal: phase progress, the worktree's changes,
// the project's run terminal, the manual tests and the automated test results, one tab each.
import { useEffect, useMemo, useRef, useState } from "react";
import { DiffList } from "../../diff/DiffList";
import { useBackendEvent } from "../../events/useBackendEvent";
import { useRunTerminalStore } from "../../stores/runTerminalStore";
import { usePaneValue } from "../../stores/taskViewStore";
import { loopBackActive } from "../../tasks/eventDerivations";
import type { TaskRecord } from "../../tasks/types";
import { Icon } from "../../ui/Icon";
import { REPO_CHANGED_EVENT, touchesFolder, type RepoChanged } from "../../events/repoChanges";
import { RunTerminalPanel } from "../runTerminal/RunTerminalPanel";
import {
  intelTabs,
  manualTestsFor,
  phaseCounts,
  phaseStatusOf,
  selectedTab,
  tabName,
  testRuns,
  type IntelTabId,
} from "./implementationModel";
import { ManualTestsPanel } from "./ManualTestsPanel";
import { PhaseProgressPanel } from "./PhaseProgressPanel";
import { TestResultsPanel } from "./TestResultsPanel";
import styles from "./intel.module.css";

export const CHANGES_REFRESH_DEBOUNCE_MS = 250;
const ARMED = new Set(["awaiting_approval", "changes_requested"]);

/** Counts up a quarter second after the worktree last changed while the Changes tab is shown, and once on selecting it. */
function useChangesRefresh(worktreePath: string | null, watching: boolean): number {
  const [signal, setSignal] = useState(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const schedule = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      setSignal((count) => count + 1);
    }, CHANGES_REFRESH_DEBOUNCE_MS);
  };
  useBackendEvent<RepoChanged>(REPO_CHANGED_EVENT, (payload) => {
    if (watching && worktreePath && touchesFolder(payload, worktreePath)) schedule();
  });
  const wasWatching = useRef(watching);
  useEffect(() => {
    if (watching && !wasWatching.current) schedule();
    wasWatching.current = watching;
    if (!watching && timer.current) {
      clearTimeout(timer.current);
      timer.current = null;
    }
  }, [watching]);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  return signal;
}

export interface IntelTabsProps {
  task: TaskRecord;
  readOnly: boolean;
  /** The pane's run of the stage; none for a read-only record. */
  runStatus?: string;
}

export function IntelTabs({ task, readOnly, runStatus }: IntelTabsProps) {
  const counts = phaseCounts(task);
  const events = task.events ?? [];
  const status = phaseStatusOf(task);
  const armed = !readOnly && status !== null && ARMED.has(status);
  const worktreePath = typeof task.worktreePath === "string" && task.worktreePath !== "" ? task.worktreePath : null;
  const runs = useMemo(() => testRuns(events), [events]);
  const [selectedPhase, setSelectedPhase] = useState<number | null>(null);
  const shownPhase = selectedPhase ?? counts.current;
  const runAlive = useRunTerminalStore((state) => state.terminals[task.id]?.alive ?? false);
  const loopBack = loopBackActive(task).active;
  const tabs = intelTabs({
    readOnly,
    hasWorktree: worktreePath !== null,
    loopBackActive: loopBack,
    armed,
    runAlive,
    manualTestsShown: manualTestsFor(events, shownPhase - 1) !== null,
    manualTestsCurrent: manualTestsFor(events, counts.current - 1) !== null,
    hasResults: runs.length > 0,
    latestFailing: (runs[0]?.failed ?? 0) > 0,
  });
  const [stored, setStored] = usePaneValue<string | undefined>("intelActiveTab", task.id, undefined);
  const selected = selectedTab(tabs, stored);
  const testsPresent = tabs.some((tab) => tab.id === "tests");

  // The agent asking for approval brings the manual tests forward once per
  // armed phase: whichever of the arming and the tests arrives first, and also
  // when these tabs first show up already armed (the pane leaves its overview
  // for them on the arming). Kept with the task's view, so a remount never
  // takes a tab the builder chose since.
  const [testsBroughtFor, setTestsBroughtFor] = usePaneValue<number | null>("intelTestsBroughtFor", task.id, null);
  useEffect(() => {
    if (!armed) {
      if (testsBroughtFor !== null) setTestsBroughtFor(null);
      return;
    }
    if (testsPresent && testsBroughtFor !== counts.current) {
      setTestsBroughtFor(counts.current);
      setStored("tests");
    }
  }, [armed, testsPresent, counts.current, testsBroughtFor]);

  const refreshSignal = useChangesRefresh(readOnly ? null : worktreePath, selected === "changes");
  const choose = (id: IntelTabId) => setStored(id);
  const onKeyDown = (event: React.KeyboardEvent) => {
    const step = event.key === "ArrowRight" ? 1 : event.key === "ArrowLeft" ? -1 : 0;
    if (step === 0) return;
    event.preventDefault();
    const at = tabs.findIndex((tab) => tab.id === selected);
    const next = tabs[(at + step + tabs.length) % tabs.length];
    choose(next.id);
    document.getElementById(`intel-tab-${next.id}`)?.focus();
  };

  const panel = (id: IntelTabId) => {
    switch (id) {
      case "phase":
        return <PhaseProgressPanel task={task} readOnly={readOnly} loopBackActive={loopBack} runStatus={runStatus} />;
      case "changes":
        return (
          <DiffList
            taskId={task.id}
            includeWorkingTree
            revisionKey={`impl-${counts.completed}-${status ?? "idle"}`}
            headerNote="includes uncommitted work"
            currentLabel="working tree"
            refreshSignal={refreshSignal}
          />
        );
      case "run":
        return <RunTerminalPanel taskId={task.id} />;
      case "tests":
        return (
          <ManualTestsPanel
            taskId={task.id}
            events={events}
            total={counts.total}
            currentPhase={counts.current}
            selectedPhase={selectedPhase}
            onSelectPhase={setSelectedPhase}
            readOnly={readOnly}
          />
        );
      case "results":
        return <TestResultsPanel runs={runs} currentPhase={counts.current} />;
    }
  };

  return (
    <div className={styles.intel} data-testid="intel-tabs">
      <div className={styles.tabs} role="tablist" aria-label="Intel sections" onKeyDown={onKeyDown}>
        {tabs.map((tab) => (
          <button
            key={tab.id}
            id={`intel-tab-${tab.id}`}
            type="button"
            role="tab"
            className={styles.tab}
            aria-selected={tab.id === selected}
            aria-controls={`intel-panel-${tab.id}`}
            aria-label={tabName(tab)}
            tabIndex={tab.id === selected ? 0 : -1}
            onClick={() => choose(tab.id)}
          >
            <Icon name={tab.icon} size="sm" color="inherit" />
            <span className={styles.tabLabel}>{tab.label}</span>
            {tab.attention ? <span className={styles.dot} data-attention={tab.attention} aria-hidden="true" /> : null}
          </button>
        ))}
      </div>
      {tabs.map((tab) => (
        <div
          key={tab.id}
          id={`intel-panel-${tab.id}`}
          role="tabpanel"
          aria-labelledby={`intel-tab-${tab.id}`}
          hidden={tab.id !== selected}
          className={styles.tabPanel}
        >
          {panel(tab.id)}
        </div>
      ))}
    </div>
  );
}
