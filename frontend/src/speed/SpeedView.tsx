// The speed tab: delivery statistics of the project's completed tasks for a
// chosen range and contributor, behind a first-run card until a few tasks shipped.
import { useEffect, useMemo, useState, type CSSProperties, type KeyboardEvent } from "react";
import { countCompletedTasks, UNLOCK_TASK_COUNT, unlockProgressPercent } from "../memory/unlock";
import { useAppStore } from "../stores/appStore";
import { useIdentityStore } from "../stores/identityStore";
import { useTaskStore } from "../stores/taskStore";
import type { TaskSummary } from "../tasks/types";
import { Icon } from "../ui/Icon";
import { SegmentedControl } from "../ui/SegmentedControl";
import { SAMPLE_TASKS } from "./sampleTasks";
import { SpeedPanelBody } from "./SpeedPanelBody";
import { readContributorMode, readRange, writeContributorMode, writeRange } from "./speedPrefs";
import {
  deltaLabel,
  deltaText,
  rangeCaption,
  speedSnapshot,
  todayKey,
  type ContributorMode,
  type Granularity,
  type RangePreset,
  type SpeedRange,
} from "./speedStats";
import styles from "./SpeedView.module.css";

type RangeChoice = RangePreset | "custom";

const CONTRIBUTOR_OPTIONS = [
  { value: "everyone", label: "Everyone" },
  { value: "me", label: "Just me" },
] as const;

const RANGE_OPTIONS: readonly { value: RangeChoice; label: string }[] = [
  { value: "7d", label: "7d" },
  { value: "30d", label: "30d" },
  { value: "90d", label: "90d" },
  { value: "all", label: "All" },
  { value: "custom", label: "Custom…" },
];

const noop = () => undefined;

function FirstRunCard({ completed }: { completed: number }) {
  const sample = useMemo(
    () =>
      speedSnapshot({ tasks: SAMPLE_TASKS, range: { kind: "preset", value: "all" }, mode: "everyone", handle: null }),
    [],
  );
  const progress = unlockProgressPercent(completed);
  return (
    <div className={styles.firstRun}>
      <div className={styles.sample} aria-hidden="true" inert>
        <SpeedPanelBody
          snapshot={sample}
          granularity="week"
          onGranularity={noop}
          anchoredWeek={null}
          onAnchor={noop}
          onOpenTask={noop}
        />
      </div>
      <div className={styles.scrim} />
      <div className={styles.firstRunCard}>
        <span className={styles.badge}>
          <Icon name="quick" size="lg" color="active" />
        </span>
        <h2 className={styles.headline}>Ship 3 tasks to start collecting statistics</h2>
        <div
          className={styles.progress}
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={UNLOCK_TASK_COUNT}
          aria-valuenow={completed}
          aria-label="Tasks shipped toward unlocking statistics"
          style={{ "--first-run-progress": `${progress}%` } as CSSProperties}
        >
          <span className={styles.progressFill} />
        </div>
        <p className={styles.caption}>
          {completed} of {UNLOCK_TASK_COUNT} tasks shipped to start collecting statistics
        </p>
      </div>
    </div>
  );
}

function CustomRange({
  from,
  to,
  onDraft,
  onCommit,
}: {
  from: string;
  to: string;
  onDraft: (from: string, to: string) => void;
  onCommit: () => void;
}) {
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") onCommit();
  };
  return (
    <div className={styles.customRow} role="group" aria-label="Custom date range">
      <label className={styles.dateField}>
        <span>From</span>
        <input
          type="date"
          className={styles.date}
          value={from}
          onChange={(event) => onDraft(event.target.value, to)}
          onBlur={onCommit}
          onKeyDown={onKey}
        />
      </label>
      <label className={styles.dateField}>
        <span>To</span>
        <input
          type="date"
          className={styles.date}
          value={to}
          onChange={(event) => onDraft(from, event.target.value)}
          onBlur={onCommit}
          onKeyDown={onKey}
        />
      </label>
    </div>
  );
}

export function SpeedView() {
  const tasksById = useTaskStore((s) => s.tasks);
  const tasksLoading = useTaskStore((s) => s.loading);
  const githubHandle = useIdentityStore((s) => s.githubHandle);
  const [range, setRange] = useState<SpeedRange>(readRange);
  const [mode, setMode] = useState<ContributorMode>(readContributorMode);
  const [anchoredWeek, setAnchoredWeek] = useState<string | null>(null);
  const [granularity, setGranularity] = useState<Granularity>("week");
  const [draft, setDraft] = useState(() =>
    range.kind === "custom" ? { from: range.from, to: range.to } : { from: todayKey(), to: todayKey() },
  );

  useEffect(() => {
    void useTaskStore.getState().refresh();
  }, []);
  // Apart from the task refresh: finding the handle must not list the tasks again.
  useEffect(() => {
    if (useIdentityStore.getState().githubHandle === null) void useIdentityStore.getState().loadGithubHandle();
  }, [githubHandle]);

  const tasks = useMemo(() => Object.values(tasksById), [tasksById]);
  const handle = githubHandle?.handle ?? null;
  const snapshot = useMemo(() => speedSnapshot({ tasks, range, mode, handle }), [tasks, range, mode, handle]);
  const completed = countCompletedTasks(tasksById);

  const chooseRange = (choice: RangeChoice) => {
    const next: SpeedRange =
      choice === "custom" ? { kind: "custom", from: draft.from, to: draft.to } : { kind: "preset", value: choice };
    setRange(next);
    writeRange(next);
    setAnchoredWeek(null);
  };
  const commitCustom = () => {
    if (range.kind === "custom" && range.from === draft.from && range.to === draft.to) return;
    const next: SpeedRange = { kind: "custom", from: draft.from, to: draft.to };
    setRange(next);
    writeRange(next);
  };
  const chooseMode = (next: ContributorMode) => {
    setMode(next);
    writeContributorMode(next);
  };
  const openTask = (task: TaskSummary) =>
    useAppStore.getState().openTab({ id: task.id, title: task.title || task.id, type: "task" });

  let body = null;
  if (tasksLoading && tasks.length === 0) body = null;
  else if (completed < UNLOCK_TASK_COUNT) body = <FirstRunCard completed={completed} />;
  else if (snapshot.empty)
    body = (
      <p className={styles.emptyText}>
        {mode === "me" ? "no tasks shipped in this range by you" : "no tasks shipped in this range"}
      </p>
    );
  else
    body = (
      <SpeedPanelBody
        snapshot={snapshot}
        granularity={granularity}
        onGranularity={setGranularity}
        anchoredWeek={anchoredWeek}
        onAnchor={setAnchoredWeek}
        onOpenTask={openTask}
      />
    );

  return (
    <section className={styles.panel} aria-label="Speed metrics" data-testid="speed-view">
      <header className={styles.header}>
        <h1 className={styles.title}>Speed</h1>
        <div className={styles.controls}>
          <SegmentedControl
            options={CONTRIBUTOR_OPTIONS}
            value={mode}
            onChange={chooseMode}
            label="Contributor filter"
          />
          <SegmentedControl
            options={RANGE_OPTIONS}
            value={range.kind === "custom" ? "custom" : range.value}
            onChange={chooseRange}
            label="Range filter"
          />
          {snapshot.delta ? (
            <span
              className={styles.delta}
              data-tone={snapshot.delta.delta >= 0 ? "up" : "down"}
              aria-label={deltaLabel(snapshot.delta)}
            >
              {deltaText(snapshot.delta)}
            </span>
          ) : null}
        </div>
      </header>
      {range.kind === "custom" ? (
        <CustomRange
          from={draft.from}
          to={draft.to}
          onDraft={(from, to) => setDraft({ from, to })}
          onCommit={commitCustom}
        />
      ) : null}
      {githubHandle === null ? (
        <p className={styles.handleHint} role="status">
          <Icon name="user" size="sm" />
          <span>Set your GitHub handle in Settings so korvane can credit you on tasks.</span>
        </p>
      ) : null}
      <div className={styles.body}>{body}</div>
      <p className={styles.rangeCaption} aria-hidden="true">
        {rangeCaption(range)}
      </p>
    </section>
  );
}
