// The setting-up view's card for the GitHub CLI that merges pull requests. It only informs: the
// setting-up view can continue whatever it shows.
import { useEffect, useRef, useState } from "react";
import { Button } from "../../ui/Button";
import { checkOf, type ReadinessReport } from "./readinessReport";
import { RECHECK_AFTER_SETUP } from "./PushAccessCard";
import { SetupCard, setupCardStyles as styles } from "./SetupCard";
import { useReadinessProbe, type ProbeRun, type PublishProbe } from "./useReadinessProbe";

export const GH_READINESS_TIMEOUT = "GH_READINESS_TIMEOUT";

export type GhCliState = "notApplicable" | "needsAttention" | "ready";

export function classifyGhCli(report: ReadinessReport): GhCliState {
  const check = checkOf(report, "ghReady");
  if (check?.kind === "fail") return "needsAttention";
  if (check?.kind === "pass") return "ready";
  return "notApplicable";
}

type Shown = "nothing" | "needsAttention" | "setUp";

export interface GhCliCardProps {
  projectPath: string;
  probe?: PublishProbe;
  /** The probe run shared with the cards beside this one; without it the card probes on its own. */
  run?: ProbeRun | null;
}

export function GhCliCard({ projectPath, probe, run }: GhCliCardProps) {
  const { state, report, recheck } = useReadinessProbe({
    projectPath,
    probe,
    run,
    timeoutMessage: GH_READINESS_TIMEOUT,
    failureLog: "[setup] gh-readiness probe failed",
  });
  const cli = state === "resolved" && report ? classifyGhCli(report) : null;

  const [seenFailing, setSeenFailing] = useState(false);
  useEffect(() => {
    if (cli === "needsAttention") setSeenFailing(true);
  }, [cli]);

  const lastShown = useRef<Shown>("nothing");
  const shown: Shown =
    state === "checking"
      ? lastShown.current
      : cli === "needsAttention"
        ? "needsAttention"
        : seenFailing && cli === "ready"
          ? "setUp"
          : "nothing";
  lastShown.current = shown;

  if (shown === "needsAttention") {
    return (
      <SetupCard title="GitHub CLI" summary="Not installed or not signed in" badge="Fail" tone="fail">
        <p className={styles.lead}>korvane merges pull requests with the GitHub CLI. To fix this, set up:</p>
        <ul className={styles.list}>
          <li>
            install the GitHub CLI (<code>gh</code>)
          </li>
          <li>
            sign in with <code>gh auth login</code>
          </li>
        </ul>
        <div className={styles.actions}>
          <Button variant="secondary" size="sm" loading={state === "checking"} onClick={recheck}>
            {RECHECK_AFTER_SETUP}
          </Button>
        </div>
        <p className={styles.caption}>You can start, but korvane can&apos;t merge pull requests until this is fixed.</p>
      </SetupCard>
    );
  }
  if (shown === "setUp") {
    return (
      <SetupCard
        title="GitHub CLI is set up."
        summary={
          <>
            korvane can merge pull requests with <code>gh</code>.
          </>
        }
        badge="Pass"
        tone="pass"
      />
    );
  }
  return null;
}
