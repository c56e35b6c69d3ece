// One probe of a repository's readiness at a time: a time limit, and only the newest probe's
// outcome counts, so a late or superseded answer never overwrites a newer one.
import { useCallback, useEffect, useRef, useState } from "react";
import { probePublishReadiness } from "../../commands/api/sync";
import { asReadinessReport, type ReadinessReport } from "./readinessReport";

export type PublishProbe = (repoPath: string) => Promise<unknown>;

export const PROBE_TIME_LIMIT_MS = 10_000;

export type ProbeState = "checking" | "resolved" | "error";

export interface ProbeOptions {
  projectPath: string;
  probe?: PublishProbe;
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

export function useReadinessProbe({ projectPath, probe, timeoutMessage, failureLog }: ProbeOptions): ProbeView {
  const [state, setState] = useState<ProbeState>("checking");
  const [report, setReport] = useState<ReadinessReport | null>(null);
  const generation = useRef(0);
  const latest = useRef({ probe, timeoutMessage, failureLog });
  latest.current = { probe, timeoutMessage, failureLog };

  const start = useCallback(() => {
    const mine = ++generation.current;
    setState("checking");
    const { probe: given, timeoutMessage: message, failureLog: log } = latest.current;
    const run = (given ?? ((path: string) => probePublishReadiness(path)))(projectPath);
    withinTimeLimit(Promise.resolve(run), message).then(
      (answer) => {
        if (mine !== generation.current) return;
        const parsed = asReadinessReport(answer);
        if (!parsed) throw new Error("the probe answered without a readiness report");
        setReport(parsed);
        setState("resolved");
      },
    ).catch((error: unknown) => {
      if (mine !== generation.current) return;
      console.warn(log, error);
      setReport(null);
      setState("error");
    });
  }, [projectPath]);

  useEffect(() => {
    start();
    // Leaving (or a new project) makes every probe still running an old one.
    return () => {
      generation.current++;
    };
  }, [start]);

  return { state, report, recheck: start };
}
