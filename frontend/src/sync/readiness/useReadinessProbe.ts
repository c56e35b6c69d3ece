// One probe of a repository's readiness at a time: a time limit, and only the newest probe's
// outcome counts, so a late or superseded answer never overwrites a newer one. Cards shown side
// by side share one run of the probe (it contacts the remote), each keeping its own time limit
// message and log line.
import { useCallback, useEffect, useRef, useState } from "react";
import { probePublishReadiness } from "../../commands/api/sync";
import { asReadinessReport, type ReadinessReport } from "./readinessReport";

export type PublishProbe = (repoPath: string) => Promise<unknown>;

export const PROBE_TIME_LIMIT_MS = 10_000;

export type ProbeState = "checking" | "resolved" | "error";

/** The probe call in flight (or last answered) for a project, and the way to start it again. */
export interface ProbeRun {
  answer: Promise<unknown>;
  recheck: () => void;
}

export interface ProbeOptions {
  projectPath: string;
  probe?: PublishProbe;
  /** A run shared with other cards; without one the hook starts its own. */
  run?: ProbeRun | null;
  /** The failure a probe past the time limit counts as. */
  timeoutMessage: string;
  /** The console line a failed probe leaves. */
  failureLog: string;
}

export interface ProbeView {
  state: ProbeState;
  report: ReadinessReport | null;
  recheck: () => void;
}

function withinTimeLimit<T>(work: Promise<T>, message: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(message)), PROBE_TIME_LIMIT_MS);
  });
  return Promise.race([work, limit]).finally(() => clearTimeout(timer));
}

/**
 * Calls the probe once per project and once per re-check; null until the first call (and
 * always when `enabled` is false, for a card handed someone else's run).
 */
export function usePublishProbeRun(projectPath: string, probe?: PublishProbe, enabled = true): ProbeRun | null {
  const [answer, setAnswer] = useState<Promise<unknown> | null>(null);
  const latestProbe = useRef(probe);
  latestProbe.current = probe;

  const start = useCallback(() => {
    const given = latestProbe.current ?? ((path: string) => probePublishReadiness(path));
    // A probe that throws at once fails like one that rejects.
    const call = new Promise<unknown>((resolve) => resolve(given(projectPath)));
    // Whoever watches the answer handles its failure; this keeps one nobody watched quiet.
    call.catch(() => {});
    setAnswer(call);
  }, [projectPath]);

  useEffect(() => {
    if (!enabled) {
      setAnswer(null);
      return;
    }
    start();
  }, [start, enabled]);

  return enabled && answer ? { answer, recheck: start } : null;
}

export function useReadinessProbe({ projectPath, probe, run, timeoutMessage, failureLog }: ProbeOptions): ProbeView {
  const own = usePublishProbeRun(projectPath, probe, run === undefined);
  const current = run === undefined ? own : run;
  const [state, setState] = useState<ProbeState>("checking");
  const [report, setReport] = useState<ReadinessReport | null>(null);
  const generation = useRef(0);
  const latest = useRef({ timeoutMessage, failureLog });
  latest.current = { timeoutMessage, failureLog };

  const answer = current?.answer ?? null;
  useEffect(() => {
    const mine = ++generation.current;
    setState("checking");
    if (!answer) return;
    const { timeoutMessage: message, failureLog: log } = latest.current;
    withinTimeLimit(answer, message)
      .then((given) => {
        if (mine !== generation.current) return;
        const parsed = asReadinessReport(given);
        if (!parsed) throw new Error("the probe answered without a readiness report");
        setReport(parsed);
        setState("resolved");
      })
      .catch((error: unknown) => {
        if (mine !== generation.current) return;
        console.warn(log, error);
        setReport(null);
        setState("error");
      });
    // Leaving, a new project or a re-check makes every answer still awaited an old one.
    return () => {
      generation.current++;
    };
  }, [answer]);

  const recheckRun = current?.recheck;
  const recheck = useCallback(() => recheckRun?.(), [recheckRun]);
  return { state, report, recheck };
}
