// The setting-up view's card that probes whether finished work can be pushed. It never blocks on
// a probe that failed or ran out of time, but says so and offers a re-check rather than reading
// as ready.
import { useEffect, useRef, useState } from "react";
import { reportMessage } from "../../reporting/crash";
import { Button } from "../../ui/Button";
import { checkOf, type ReadinessReport } from "./readinessReport";
import { SetupCard, setupCardStyles as styles } from "./SetupCard";
import { useReadinessProbe, type ProbeRun, type ProbeState, type PublishProbe } from "./useReadinessProbe";

export type { PublishProbe } from "./useReadinessProbe";

export interface PushAccessCardProps {
  projectPath: string;
  /** False only while a finished probe says push access needs attention; true otherwise. */
  onReadinessChange: (ready: boolean) => void;
  probe?: PublishProbe;
  /** The probe run shared with the cards beside this one; without it the card probes on its own. */
  run?: ProbeRun | null;
}

export const PUBLISH_READINESS_TIMEOUT = "PUBLISH_READINESS_TIMEOUT";
export const RECHECK_AFTER_SETUP = "I've set this up — re-check";

export type PushAccess = "noRemote" | "needsAttention" | "ready";

export function classifyPushAccess(report: ReadinessReport): PushAccess {
  const remote = checkOf(report, "remoteConfigured");
  if (remote?.kind === "fail" && remote.reason?.kind === "noRemoteConfigured") return "noRemote";
  return checkOf(report, "pushAllowed")?.kind === "fail" ? "needsAttention" : "ready";
}

type Shown = "nothing" | "needsAttention" | "setUp" | "couldNotCheck";

function shownFor(state: ProbeState, access: PushAccess | null, armed: boolean): Shown {
  if (state === "error") return "couldNotCheck";
  if (access === "needsAttention") return "needsAttention";
  // Only a probe that found push access confirms it; no remote is not "set up".
  return armed && access === "ready" ? "setUp" : "nothing";
}

export function PushAccessCard({ projectPath, onReadinessChange, probe, run }: PushAccessCardProps) {
  const { state, report, recheck } = useReadinessProbe({
    projectPath,
    probe,
    run,
    timeoutMessage: PUBLISH_READINESS_TIMEOUT,
    failureLog: "[setup] publish-readiness probe failed",
  });
  const access = state === "resolved" && report ? classifyPushAccess(report) : null;
  const ready = access !== "needsAttention";

  const [armed, setArmed] = useState(false);
  useEffect(() => {
    if (access !== "needsAttention" || armed) return;
    setArmed(true);
    reportMessage("onboarding", "publish readiness failed", "warning", { step: "publish_readiness" });
  }, [access, armed]);

  const latestCallback = useRef(onReadinessChange);
  latestCallback.current = onReadinessChange;
  useEffect(() => {
    latestCallback.current(ready);
  }, [ready]);

  // A re-check keeps the card it was pressed on, busy, instead of blanking it until the answer.
  const lastShown = useRef<Shown>("nothing");
  const shown = state === "checking" ? lastShown.current : shownFor(state, access, armed);
  lastShown.current = shown;
  const checking = state === "checking";

  if (shown === "needsAttention") {
    return (
      <SetupCard title="Push access" summary="No usable credentials found" badge="Fail" tone="fail">
        <p className={styles.lead}>To push your work, set up any one of:</p>
        <ul className={styles.list}>
          <li>sign in to your host CLI (for GitHub: gh auth login)</li>
          <li>add an SSH key for this remote</li>
          <li>configure a credential helper or token</li>
        </ul>
        <div className={styles.actions}>
          <Button variant="secondary" size="sm" loading={checking} onClick={recheck}>
            {RECHECK_AFTER_SETUP}
          </Button>
        </div>
      </SetupCard>
    );
  }
  if (shown === "couldNotCheck") {
    return (
      <SetupCard title="Push access" summary="Could not check push access" tone="unknown">
        <div className={styles.actions}>
          <Button variant="secondary" size="sm" loading={checking} onClick={recheck}>
            {armed ? RECHECK_AFTER_SETUP : "Re-check"}
          </Button>
        </div>
      </SetupCard>
    );
  }
  if (shown === "setUp") {
    return (
      <SetupCard
        title="Push access is set up."
        summary="korvane can push your finished work."
        badge="Pass"
        tone="pass"
      />
    );
  }
  return null;
}
