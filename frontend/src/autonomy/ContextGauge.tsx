// How full the running agent session's context window is.
import styles from "./ContextGauge.module.css";

export interface ContextGaugeProps {
  status: "no-data" | "healthy" | "warning";
  usedPercent?: number | null;
  usedTokens?: number | null;
  contextWindowSize?: number | null;
}

const isNumber = (value: number | null | undefined): value is number =>
  typeof value === "number" && Number.isFinite(value);
const thousands = (tokens: number) => Math.round(tokens / 1000);

export function gaugeTexts({ status, usedPercent, usedTokens, contextWindowSize }: ContextGaugeProps) {
  const percent = isNumber(usedPercent) ? Math.round(usedPercent) : null;
  // A context in use that rounds to nothing is not empty: "0%" would say the session has no context yet.
  // The agent CLI reports its share in whole percents, so a small context in use comes as 0 with its
  // token count above nothing.
  const inUse = (isNumber(usedPercent) && usedPercent > 0) || (isNumber(usedTokens) && usedTokens > 0);
  const shown = percent === 0 && inUse ? "<1%" : `${percent}%`;
  if (status === "no-data") return { percent, shown, label: "Context window: no data", tooltip: undefined };
  const label = percent === null ? "Context window: in use" : `Context window: ${shown} used`;
  let tooltip: string | undefined;
  if (percent !== null && isNumber(usedTokens) && isNumber(contextWindowSize)) {
    tooltip = `${thousands(usedTokens)}K / ${thousands(contextWindowSize)}K tokens · ${shown} used`;
  } else if (percent !== null) tooltip = `${shown} used`;
  return { percent, shown, label, tooltip };
}

export function ContextGauge(props: ContextGaugeProps) {
  const { percent, shown, label, tooltip } = gaugeTexts(props);
  const fill = percent === null ? 0 : Math.min(100, Math.max(0, percent));
  const noData = props.status === "no-data";
  const measured = percent !== null && !noData;
  // A meter must say where it stands; without a reading the gauge is only a picture with its label.
  const role = measured
    ? {
        role: "meter",
        "aria-valuemin": 0,
        "aria-valuemax": 100,
        "aria-valuenow": fill,
        "aria-valuetext": `${shown} used`,
      }
    : { role: "img" };
  return (
    <div className={styles.gauge} {...role} aria-label={label} title={tooltip} data-status={props.status}>
      <svg className={styles.glyph} viewBox="0 0 20 20" fill="none" aria-hidden>
        <path d="M3.5 14a6.5 6.5 0 1 1 13 0" strokeWidth={1.5} strokeLinecap="round" />
        <path d="M10 14l3-4" strokeWidth={1.5} strokeLinecap="round" />
      </svg>
      <span className={styles.track}>
        {noData ? null : <span className={styles.fill} style={{ width: `${fill}%` }} />}
      </span>
      <span className={styles.value}>{noData || percent === null ? "—" : shown}</span>
    </div>
  );
}
