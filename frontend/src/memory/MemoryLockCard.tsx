// The memory view before it has anything to show: an inert sample behind a scrim,
// with a card that either counts the tasks toward unlocking or offers a first consolidation.
import type { CSSProperties } from "react";
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { CONSOLIDATING_LABEL, requestConsolidation, useConsolidationBusy } from "./consolidateAction";
import { UNLOCK_TASK_COUNT, unlockProgressPercent } from "./unlock";
import styles from "./MemoryLockCard.module.css";

const SAMPLE_BARS = [
  { label: "Project facts", count: 12, target: 60, fill: 80 },
  { label: "Preferences", count: 8, target: 40, fill: 54 },
  { label: "Decisions", count: 15, target: 40, fill: 68 },
  { label: "Workflows", count: 6, target: 30, fill: 38 },
  { label: "Mistakes", count: 4, target: 20, fill: 60 },
];

const SAMPLE_TABS = [
  ["All", 45],
  ["Patterns", 18],
  ["Decisions", 15],
  ["Preferences", 8],
] as const;

const SAMPLE_ROWS = [
  [0.95, "Run the type checker before every commit", "3d", "2h", 14, "Typed settings"],
  [0.9, "Stores replace changed maps instead of mutating them", "5d", "1d", 11, "Task list"],
  [0.86, "Prefer small files with one purpose", "1w", "3h", 9, "Layout pass"],
  [0.8, "Error toasts show the back end's message", "2w", "4d", 7, "Toast rework"],
  [0.75, "Migrations run inside one transaction", "2w", "6d", 6, "Schema v2"],
  [0.7, "Date cells use the monospaced face", "3w", "1w", 5, "Speed charts"],
  [0.64, "Keep commands idempotent on retry", "1mo", "2w", 4, "Sync queue"],
  [0.6, "Builder prefers terse commit messages", "1mo", "3w", 3, "Release flow"],
  [0.54, "Avoid timers in tests; wait for the state", "2mo", "1mo", 2, "Test harness"],
  [0.48, "Icons come from the shared set only", "2mo", "—", 0, "Sidebar"],
] as const;

function MemorySample() {
  return (
    <div className={styles.sample} aria-hidden="true" inert>
      <div className={styles.sampleHeader}>
        <span className={styles.sampleTitle}>Memory</span>
        <span className={styles.sampleButton}>Run consolidation now</span>
      </div>
      <div className={styles.sampleBars}>
        {SAMPLE_BARS.map((bar) => (
          <div key={bar.label} className={styles.sampleBar}>
            <span>{bar.label}</span>
            <span className={styles.mono}>
              {bar.count} / {bar.target}
            </span>
            <span className={styles.track}>
              <span className={styles.fill} style={{ "--sample-fill": `${bar.fill}%` } as CSSProperties} />
            </span>
          </div>
        ))}
      </div>
      <p className={styles.sampleFact}>Last consolidation 2h ago · 4 added, 1 updated, 0 archived</p>
      <div className={styles.sampleFilters}>
        <span className={styles.placeholder}>summary or content…</span>
        <span className={styles.placeholder}>Min importance · 0.00</span>
        <span className={styles.placeholder}>Importance</span>
      </div>
      <div className={styles.sampleTabs}>
        {SAMPLE_TABS.map(([label, count]) => (
          <span key={label}>
            {label} ({count})
          </span>
        ))}
      </div>
      <table className={styles.sampleTable}>
        <thead>
          <tr>
            {["Importance", "Summary", "Created", "Last used", "Uses", "Source"].map((head) => (
              <th key={head}>{head}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {SAMPLE_ROWS.map(([importance, summary, created, used, uses, source]) => (
            <tr key={summary}>
              <td className={styles.mono}>{importance.toFixed(2)}</td>
              <td>{summary}</td>
              <td className={styles.mono}>{created}</td>
              <td className={styles.mono}>{used}</td>
              <td className={styles.mono}>{uses}</td>
              <td>{source}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

/** The card's headline is the view's heading: the sample behind the scrim is hidden from assistive technology. */
export function MemoryLockCard({ mode, completed }: { mode: "locked" | "empty"; completed: number }) {
  const busy = useConsolidationBusy();
  const progress = unlockProgressPercent(completed);
  return (
    <div className={styles.lock} data-testid="memory-locked-state">
      <MemorySample />
      <div className={styles.scrim} />
      <div className={styles.card}>
        {mode === "locked" ? (
          <>
            <span className={styles.badge}>
              <Icon name="lock" size="lg" color="active" />
            </span>
            <h1 className={styles.headline}>Memory is locked</h1>
            <p className={styles.text}>
              Complete a few tasks and korvane starts capturing the patterns it learns from your work.
            </p>
            <div
              className={styles.progress}
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={UNLOCK_TASK_COUNT}
              aria-valuenow={completed}
              aria-label="Tasks completed toward unlocking memory"
              style={{ "--memory-unlock-progress": `${progress}%` } as CSSProperties}
            >
              <span className={styles.progressFill} />
            </div>
            <p className={styles.caption}>
              {completed} of {UNLOCK_TASK_COUNT} tasks completed to unlock memory
            </p>
          </>
        ) : (
          <>
            <span className={styles.badge}>
              <Icon name="brain" size="lg" color="active" />
            </span>
            <h1 className={styles.headline}>No memory yet</h1>
            <p className={styles.text}>
              Memory accumulates as agents work through tasks. Run a consolidation pass to capture what korvane has
              learned so far.
            </p>
            <Button variant="primary" disabled={busy} onClick={() => void requestConsolidation()}>
              {busy ? CONSOLIDATING_LABEL : "Consolidate now"}
            </Button>
          </>
        )}
      </div>
    </div>
  );
}
