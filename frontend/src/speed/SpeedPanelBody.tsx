// The figures of the speed panel for one snapshot: summary cards, the chart,
// the weekly breakdown, size and type mixes, and the timeline of shipped tasks.
import type { CSSProperties } from "react";
import { HandleAvatar } from "../settings/HandleAvatar";
import type { TaskSummary } from "../tasks/types";
import { GRANULARITY_OPTIONS, PointsChart, pointsText } from "./PointsChart";
import {
  chartBuckets,
  durationText,
  SIZE_BUCKETS,
  TASK_TYPES,
  taskHours,
  taskSize,
  taskType,
  TYPE_SHORT_LABELS,
  weekLabel,
  type Granularity,
  type SpeedSnapshot,
} from "./speedStats";
import styles from "./SpeedView.module.css";

const fill = (share: number): CSSProperties =>
  ({ "--sample-fill": `${Math.max(0, Math.min(100, share * 100))}%` }) as CSSProperties;
const percent = (share: number) => `${Math.round(share * 100)}%`;

function Card({ label, value, sublabel }: { label: string; value: string; sublabel?: string }) {
  const name = sublabel ? `${label}: ${value} (${sublabel})` : `${label}: ${value}`;
  return (
    <div className={styles.card} role="group" aria-label={name}>
      <span className={styles.cardLabel}>{label}</span>
      <span className={styles.cardValue}>{value}</span>
      {sublabel ? <span className={styles.cardSub}>{sublabel}</span> : null}
    </div>
  );
}

function GranularityPicker({ value, onChange }: { value: Granularity; onChange: (value: Granularity) => void }) {
  return (
    <div className={styles.segmented} role="radiogroup" aria-label="Chart aggregation">
      {GRANULARITY_OPTIONS.map((option) => (
        <button
          key={option.value}
          type="button"
          role="radio"
          aria-checked={value === option.value}
          aria-label={option.title}
          title={option.title}
          className={styles.segment}
          data-chosen={value === option.value ? "true" : undefined}
          onClick={() => onChange(option.value)}
        >
          {option.short}
        </button>
      ))}
    </div>
  );
}

export interface SpeedPanelBodyProps {
  snapshot: SpeedSnapshot;
  granularity: Granularity;
  onGranularity: (value: Granularity) => void;
  anchoredWeek: string | null;
  onAnchor: (weekStart: string | null) => void;
  onOpenTask: (task: TaskSummary) => void;
}

export function SpeedPanelBody({
  snapshot,
  granularity,
  onGranularity,
  anchoredWeek,
  onAnchor,
  onOpenTask,
}: SpeedPanelBodyProps) {
  const buckets = chartBuckets(snapshot.weeks, granularity);
  const maxWeekPoints = Math.max(0, ...snapshot.weeks.map((week) => week.pointsTotal));
  const anchored =
    anchoredWeek === null ? null : (snapshot.weeks.find((week) => week.weekStart === anchoredWeek) ?? null);
  const timeline = anchoredWeek === null ? snapshot.filteredTasks : (anchored?.tasks ?? []);
  const types = TASK_TYPES.filter((type) => snapshot.typeDistribution[type].tasks > 0);
  const peak = snapshot.peak;

  return (
    <div className={styles.bodyStack}>
      <div className={styles.cards}>
        <Card label="Total points" value={String(Math.round(snapshot.totalPoints))} />
        <Card label="Avg pts / week" value={snapshot.avgPointsPerWeek.toFixed(1)} />
        <Card label="Pts / active day" value={snapshot.avgPointsPerActiveDay.toFixed(1)} />
        <Card
          label="Peak week"
          value={peak ? pointsText(peak.pointsTotal) : "—"}
          sublabel={peak ? weekLabel(peak.weekStart) : undefined}
        />
      </div>

      <section className={styles.section}>
        <div className={styles.sectionHead}>
          <h2 className={styles.sectionTitle}>Points over time</h2>
          <GranularityPicker value={granularity} onChange={onGranularity} />
        </div>
        <PointsChart buckets={buckets} granularity={granularity} anchoredKey={anchoredWeek} />
      </section>

      <section className={styles.section}>
        <h2 className={styles.sectionTitle}>Weekly breakdown</h2>
        <table className={styles.table} aria-label="Weekly breakdown">
          <thead>
            <tr>
              {["Week of", "Tasks", "Size mix", "Points", "Days", "Pts/day"].map((head) => (
                <th key={head}>{head}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {[...snapshot.weeks].reverse().map((week) => {
              const pressed = week.weekStart === anchoredWeek;
              const toggle = () => onAnchor(pressed ? null : week.weekStart);
              return (
                <tr
                  key={week.weekStart}
                  className={styles.clickRow}
                  data-pressed={pressed ? "true" : undefined}
                  onClick={toggle}
                >
                  <td>
                    <button
                      type="button"
                      className={styles.rowButton}
                      aria-pressed={pressed}
                      onClick={(event) => {
                        event.stopPropagation();
                        toggle();
                      }}
                    >
                      {weekLabel(week.weekStart)}
                    </button>
                  </td>
                  <td className={styles.mono}>{week.taskCount}</td>
                  <td>
                    <span className={styles.chips}>
                      {SIZE_BUCKETS.map((bucket) => (
                        <span
                          key={bucket}
                          className={styles.sizeChip}
                          data-empty={week.sizeMix[bucket] === 0 ? "true" : undefined}
                        >
                          {bucket} {week.sizeMix[bucket]}
                        </span>
                      ))}
                    </span>
                  </td>
                  <td>
                    <span className={styles.pointsCell}>
                      <span className={styles.mono}>{pointsText(week.pointsTotal)}</span>
                      <span className={styles.track}>
                        <span
                          className={styles.fill}
                          style={fill(maxWeekPoints > 0 ? week.pointsTotal / maxWeekPoints : 0)}
                        />
                      </span>
                    </span>
                  </td>
                  <td className={styles.mono}>{week.activeDays}</td>
                  <td className={styles.mono}>
                    {week.activeDays > 0 ? (week.pointsTotal / week.activeDays).toFixed(1) : "0.0"}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </section>

      <div className={styles.mixRow}>
        <section className={styles.section}>
          <h2 className={styles.sectionTitle}>Size distribution</h2>
          <ul className={styles.distribution} aria-label="Size distribution">
            {SIZE_BUCKETS.map((bucket) => {
              const d = snapshot.sizeDistribution[bucket];
              return (
                <li key={bucket} className={styles.distributionRow}>
                  <span className={styles.mono}>{bucket}</span>
                  <span className={styles.mono}>{pointsText(d.points)}</span>
                  <span className={styles.muted}>{d.tasks} tsk</span>
                  <span className={styles.mono}>{d.tasks > 0 ? percent(d.share) : "—"}</span>
                  <span className={styles.track}>
                    <span className={styles.fill} style={fill(d.share)} />
                  </span>
                </li>
              );
            })}
          </ul>
        </section>
        {types.length > 0 ? (
          <section className={styles.section}>
            <h2 className={styles.sectionTitle}>Type mix</h2>
            <ul className={styles.distribution} aria-label="Type mix">
              {types.map((type) => {
                const d = snapshot.typeDistribution[type];
                return (
                  <li key={type} className={`${styles.distributionRow} ${styles.typeRow}`}>
                    <span className={styles.mono}>{TYPE_SHORT_LABELS[type]}</span>
                    <span className={styles.track}>
                      <span className={styles.fill} style={fill(d.share)} />
                    </span>
                    <span className={styles.mono}>{Math.round(d.points)}</span>
                    <span className={styles.mono}>{percent(d.share)}</span>
                  </li>
                );
              })}
            </ul>
          </section>
        ) : null}
      </div>

      <section className={styles.section}>
        <h2 className={styles.sectionTitle}>Timeline</h2>
        {anchoredWeek !== null ? (
          <p className={styles.pill}>
            <span>
              Showing week of {weekLabel(anchoredWeek)} · {timeline.length} {timeline.length === 1 ? "task" : "tasks"}
            </span>
            <button type="button" className={styles.link} onClick={() => onAnchor(null)}>
              Show all in range
            </button>
          </p>
        ) : null}
        {timeline.length > 0 ? (
          <table className={styles.table} aria-label="Timeline">
            <thead>
              <tr>
                <th>Date</th>
                <th>Size</th>
                <th>Type</th>
                <th>Title</th>
                <th>
                  <span className={styles.visuallyHidden}>Contributor</span>
                </th>
                <th>Phases</th>
                <th>Time</th>
              </tr>
            </thead>
            <tbody>
              {timeline.map((task) => {
                const who =
                  typeof task.assignee === "string" && task.assignee
                    ? task.assignee
                    : typeof task.createdBy === "string" && task.createdBy
                      ? task.createdBy
                      : null;
                const open = () => onOpenTask(task);
                return (
                  <tr key={task.id} className={styles.clickRow} onClick={open} data-task-id={task.id}>
                    <td className={styles.mono}>{(task.updatedAt ?? "").slice(0, 10)}</td>
                    <td className={styles.mono}>{taskSize(task).bucket}</td>
                    <td className={styles.mono}>{TYPE_SHORT_LABELS[taskType(task)]}</td>
                    <td>
                      <button
                        type="button"
                        className={styles.rowButton}
                        onClick={(event) => {
                          event.stopPropagation();
                          open();
                        }}
                      >
                        {task.title || task.id}
                      </button>
                    </td>
                    <td>{who ? <HandleAvatar handle={who} /> : null}</td>
                    <td className={styles.mono}>{task.totalPhases ?? 0} ph</td>
                    <td className={styles.mono}>{durationText(taskHours(task))}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        ) : null}
      </section>
    </div>
  );
}
