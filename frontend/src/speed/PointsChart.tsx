// The speed panel's chart: points and task counts per bucket over time, with a
// hover tooltip and the anchored week lit.
import { useId, useState } from "react";
import type { ChartBucket, Granularity } from "./speedStats";
import styles from "./SpeedView.module.css";

export const CHART_WIDTH = 720;
export const CHART_HEIGHT = 220;
const INSET_X = 44;
const INSET_Y = 32;
const TOOLTIP_WIDTH = 132;
const TOOLTIP_HEIGHT = 81;
const MAX_UNTHINNED_LABELS = 14;
const LABEL_TARGET = 12;

const GRANULARITY_WORDS: Record<Granularity, string> = {
  day: "daily",
  week: "weekly",
  month: "monthly",
  quarter: "quarterly",
};
export const GRANULARITY_OPTIONS: readonly { value: Granularity; short: string; title: string }[] = [
  { value: "day", short: "D", title: "Daily" },
  { value: "week", short: "W", title: "Weekly" },
  { value: "month", short: "M", title: "Monthly" },
  { value: "quarter", short: "Q", title: "Quarterly" },
];

/** Whole numbers as they are, others with one decimal. */
export const pointsText = (points: number): string => (Number.isInteger(points) ? String(points) : points.toFixed(1));

/** Evenly spread x positions over the plot; a single bucket sits in the middle. */
export function bucketXs(count: number): number[] {
  const left = INSET_X;
  const width = CHART_WIDTH - 2 * INSET_X;
  if (count === 1) return [left + width / 2];
  return Array.from({ length: count }, (_, i) => left + (i * width) / (count - 1));
}

/** Which buckets carry an x label: all, or every k-th when there are many. */
export function labelStep(count: number): number {
  return count > MAX_UNTHINNED_LABELS ? Math.ceil(count / LABEL_TARGET) : 1;
}

interface PointsChartProps {
  buckets: readonly ChartBucket[];
  granularity: Granularity;
  anchoredKey: string | null;
}

export function PointsChart({ buckets, granularity, anchoredKey }: PointsChartProps) {
  const gradientId = useId().replace(/:/g, "");
  const [hovered, setHovered] = useState<number | null>(null);
  if (buckets.length === 0) return null;

  const top = INSET_Y;
  const bottom = CHART_HEIGHT - INSET_Y;
  const plotHeight = bottom - top;
  const maxBucketPoints = Math.max(...buckets.map((b) => b.points));
  const maxPoints = Math.max(1, maxBucketPoints);
  const maxTasks = Math.max(1, ...buckets.map((b) => b.tasks));
  const xs = bucketXs(buckets.length);
  const yPoints = (p: number) => bottom - (p / maxPoints) * plotHeight;
  const yTasks = (t: number) => bottom - (t / maxTasks) * plotHeight;
  const step = labelStep(buckets.length);
  const lit = (index: number) => index === hovered || (granularity === "week" && buckets[index].key === anchoredKey);
  const anyLit =
    hovered !== null || (granularity === "week" && anchoredKey !== null && buckets.some((b) => b.key === anchoredKey));

  const pointsLine = buckets.map((b, i) => `${i === 0 ? "M" : "L"}${xs[i]},${yPoints(b.points)}`).join(" ");
  const tasksLine = buckets.map((b, i) => `${i === 0 ? "M" : "L"}${xs[i]},${yTasks(b.tasks)}`).join(" ");
  const area = `${pointsLine} L${xs[xs.length - 1]},${bottom} L${xs[0]},${bottom} Z`;

  const strip = (i: number): [number, number] => {
    if (buckets.length === 1) return [INSET_X, CHART_WIDTH - 2 * INSET_X];
    const before = i > 0 ? (xs[i] - xs[i - 1]) / 2 : (xs[1] - xs[0]) / 2;
    const after = i < xs.length - 1 ? (xs[i + 1] - xs[i]) / 2 : before;
    return [xs[i] - before, before + after];
  };

  let tooltip = null;
  if (hovered !== null) {
    const b = buckets[hovered];
    const dotX = xs[hovered];
    const dotY = yPoints(b.points);
    const x = dotX + 10 + TOOLTIP_WIDTH <= CHART_WIDTH - INSET_X ? dotX + 10 : dotX - 10 - TOOLTIP_WIDTH;
    const y = Math.min(Math.max(dotY - TOOLTIP_HEIGHT / 2, top), bottom - TOOLTIP_HEIGHT);
    const lines = [
      `Points: ${pointsText(b.points)}`,
      `Tasks: ${b.tasks}`,
      `Active days: ${b.activeDays}`,
      `Pts/day: ${b.activeDays > 0 ? (b.points / b.activeDays).toFixed(1) : "—"}`,
    ];
    tooltip = (
      <g className={styles.tooltip} transform={`translate(${x},${y})`} pointerEvents="none">
        <rect width={TOOLTIP_WIDTH} height={TOOLTIP_HEIGHT} rx={6} className={styles.tooltipBox} />
        <text x={10} y={18} className={styles.tooltipTitle}>
          {b.title}
        </text>
        {lines.map((line, i) => (
          <text key={line} x={10} y={34 + i * 13} className={styles.tooltipLine}>
            {line}
          </text>
        ))}
      </g>
    );
  }

  return (
    <svg
      className={styles.chart}
      viewBox={`0 0 ${CHART_WIDTH} ${CHART_HEIGHT}`}
      preserveAspectRatio="xMidYMid meet"
      role="img"
      aria-label={`Points and tasks over ${buckets.length} ${GRANULARITY_WORDS[granularity]} buckets. Peak ${pointsText(maxBucketPoints)} points.`}
      onMouseLeave={() => setHovered(null)}
    >
      <defs>
        <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0%" className={styles.areaStopTop} />
          <stop offset="100%" className={styles.areaStopBottom} />
        </linearGradient>
      </defs>
      <text x={INSET_X} y={14} className={styles.axisCaption}>
        POINTS
      </text>
      <text x={CHART_WIDTH - INSET_X} y={14} textAnchor="end" className={styles.axisCaption}>
        TASKS
      </text>
      <text x={INSET_X - 8} y={top + 4} textAnchor="end" className={styles.axisLabel}>
        {pointsText(maxPoints)}
      </text>
      <text x={INSET_X - 8} y={bottom + 4} textAnchor="end" className={styles.axisLabel}>
        0
      </text>
      <text x={CHART_WIDTH - INSET_X + 8} y={top + 4} className={styles.axisLabel}>
        {maxTasks}
      </text>
      <text x={CHART_WIDTH - INSET_X + 8} y={bottom + 4} className={styles.axisLabel}>
        0
      </text>
      <line x1={INSET_X} x2={CHART_WIDTH - INSET_X} y1={bottom} y2={bottom} className={styles.baseline} />
      {buckets.length >= 2 ? (
        <>
          <path d={area} fill={`url(#${gradientId})`} />
          <path d={tasksLine} className={styles.tasksLine} fill="none" />
          <path d={pointsLine} className={styles.pointsLine} fill="none" />
        </>
      ) : null}
      {buckets.map((b, i) => {
        const big = lit(i);
        return (
          <g key={b.key} opacity={anyLit && !big ? 0.3 : 1} data-bucket={b.key}>
            <circle cx={xs[i]} cy={yTasks(b.tasks)} r={big ? 4 : 3} className={styles.tasksDot} />
            <circle cx={xs[i]} cy={yPoints(b.points)} r={big ? 5 : 3.5} className={styles.pointsDot} />
            <text x={xs[i]} y={yPoints(b.points) - 9} textAnchor="middle" className={styles.dotLabel}>
              {pointsText(b.points)}
            </text>
            {i % step === 0 ? (
              <text x={xs[i]} y={bottom + 18} textAnchor="middle" className={styles.axisLabel}>
                {b.label}
              </text>
            ) : null}
          </g>
        );
      })}
      {buckets.map((b, i) => {
        const [x, width] = strip(i);
        return (
          <rect
            key={`hover-${b.key}`}
            x={x}
            y={top}
            width={width}
            height={plotHeight}
            fill="transparent"
            onMouseEnter={() => setHovered(i)}
          />
        );
      })}
      {tooltip}
    </svg>
  );
}
