// The Results tab: the latest automated test run against the phase being worked, and the
// newest run of each recent phase.
import { useEffect, useState } from "react";
import { Icon } from "../../ui/Icon";
import { ageText, gateReading, recentRuns, type TestRun } from "./implementationModel";
import styles from "./intel.module.css";

const AGE_TICK_MS = 30_000;

export function TestResultsPanel({ runs, currentPhase }: { runs: readonly TestRun[]; currentPhase: number }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), AGE_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  const latest = runs[0];
  if (!latest) return null;
  const gate = gateReading(latest, currentPhase);
  const age = ageText(latest.timestamp, now);
  const recent = recentRuns(runs);
  return (
    <section className={styles.panel} role="complementary" aria-label="Test results">
      <header className={styles.panelHeader}>
        <Icon name="check" size="sm" />
        <h2 className={styles.panelTitle}>Automated Test Results</h2>
        <span className={styles.meta}>{`Phase ${latest.phase}${age ? ` \u00b7 ${age}` : ""}`}</span>
      </header>
      <div className={styles.metrics}>
        <Metric label="Passed" value={latest.passed} />
        <Metric label="Failed" value={latest.failed} tone={latest.failed > 0 ? "error" : undefined} />
        <Metric label="Skipped" value={latest.skipped} />
      </div>
      {latest.details ? <p className={styles.description}>{latest.details}</p> : null}
      <p className={styles.gate} data-gate={gate.kind} data-testid="test-gate">
        {gate.kind === "failing" ? (
          <Icon name="warning" size="sm" color="error" />
        ) : gate.kind === "met" ? (
          <Icon name="success" size="sm" color="success" />
        ) : null}
        {gate.text}
      </p>
      {recent.length > 0 ? (
        <>
          <h3 className={styles.subTitle}>Recent Runs</h3>
          <ul className={styles.runs}>
            {recent.map((run) => (
              <li key={run.phase} className={styles.run} data-failing={run.failed > 0 ? "true" : undefined}>
                <span>{`Phase ${run.phase}`}</span>
                <span className={styles.mono}>{`${run.passed}\u00b7${run.failed}\u00b7${run.skipped}`}</span>
                <span className={styles.meta}>{ageText(run.timestamp, now)}</span>
              </li>
            ))}
          </ul>
        </>
      ) : null}
    </section>
  );
}

function Metric({ label, value, tone }: { label: string; value: number; tone?: "error" }) {
  return (
    <div className={styles.metric} data-tone={tone}>
      <span className={styles.metricValue}>{value}</span>
      <span className={styles.meta}>{label}</span>
    </div>
  );
}
