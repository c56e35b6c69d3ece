// The memory view's header: the consolidation button, one bar per memory file
// against its soft target, and the facts about consolidation, reads and helpfulness.
import type { CSSProperties } from "react";
import { openTaskTab } from "../backlog/itemActions";
import { useMemoryStore } from "../stores/memoryStore";
import { Button } from "../ui/Button";
import { CONSOLIDATING_LABEL, requestConsolidation, useConsolidationBusy } from "./consolidateAction";
import { ageText, averageHelpfulRate, healthBars, shortTaskId, type MemoryEntry } from "../models/memoryModel";
import styles from "./MemoryHealthHeader.module.css";

const SHOWN_READS = 3;

function RecentReads() {
  const reads = useMemoryStore((s) => s.recentReads);
  if (reads.length === 0) return <span className={styles.value}>none recorded</span>;
  return (
    <span className={styles.chips}>
      {reads.slice(0, SHOWN_READS).map((read, index) => (
        <button
          key={`${read.entryId}-${read.timestamp}-${index}`}
          type="button"
          className={styles.chip}
          title={`${read.taskId} · ${read.stage}`}
          onClick={() => openTaskTab(read.taskId)}
        >
          {shortTaskId(read.taskId)}
        </button>
      ))}
      {reads.length > SHOWN_READS ? <span className={styles.more}>+{reads.length - SHOWN_READS}</span> : null}
    </span>
  );
}

export function MemoryHealthHeader({ entries }: { entries: readonly MemoryEntry[] }) {
  const health = useMemoryStore((s) => s.health);
  const busy = useConsolidationBusy();
  const bars = healthBars(health);
  const last = health?.lastConsolidation ?? null;
  const rate = averageHelpfulRate(entries);
  return (
    <header className={styles.header} data-testid="memory-health-header">
      <div className={styles.titleRow}>
        <h1 className={styles.title}>Memory</h1>
        <Button variant="primary" size="sm" disabled={busy} onClick={() => void requestConsolidation()}>
          {busy ? CONSOLIDATING_LABEL : "Run consolidation now"}
        </Button>
      </div>
      {bars.length === 0 ? (
        <p className={styles.none}>No memory categories yet.</p>
      ) : (
        <div className={styles.bars}>
          {bars.map((bar) => (
            <div key={bar.file} className={styles.bar} data-file={bar.file}>
              <span className={styles.barLabel}>{bar.label}</span>
              <span className={styles.count}>
                {bar.countActive} / {bar.softTarget}
              </span>
              <span
                className={styles.track}
                role="meter"
                aria-label={`${bar.label} ${bar.countActive} of ${bar.softTarget}`}
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={bar.fillPercent}
              >
                <span className={styles.fill} style={{ "--sample-fill": `${bar.fillPercent}%` } as CSSProperties} />
              </span>
            </div>
          ))}
        </div>
      )}
      <dl className={styles.facts}>
        <div className={styles.fact}>
          <dt>Last consolidation</dt>
          <dd className={styles.value}>
            {last
              ? `${ageText(last.timestamp) ?? ""} · ${last.entriesCreated ?? 0} added, ${last.entriesUpdated ?? 0} updated, ${last.entriesArchived ?? 0} archived`
              : "never — Run consolidation now to populate"}
          </dd>
        </div>
        <div className={styles.fact}>
          <dt>Recent reads</dt>
          <dd>
            <RecentReads />
          </dd>
        </div>
        {rate !== null ? (
          <div className={styles.fact}>
            <dt>Avg helpful rate</dt>
            <dd className={styles.value}>{rate}%</dd>
          </div>
        ) : null}
      </dl>
    </header>
  );
}
