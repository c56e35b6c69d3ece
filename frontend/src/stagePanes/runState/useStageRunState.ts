// The back end's report of a stage's run, read while the pane shows a run and again every few
// seconds, so a run that stalls or fails is seen without a reload.
import { useEffect, useState } from "react";
import { stageRunState } from "../../commands/api/sessions";
import { parseStageRunReport, type StageRunReport } from "./stageRunNotice";

export const RUN_STATE_POLL_MS = 5_000;

export function useStageRunState(
  taskId: string,
  stage: string,
  watching: boolean,
  sessionId: string | null,
): StageRunReport | null {
  const [report, setReport] = useState<StageRunReport | null>(null);
  useEffect(() => {
    if (!watching) {
      setReport(null);
      return;
    }
    let cancelled = false;
    const read = () =>
      void stageRunState(taskId, stage)
        .then((answer) => {
          if (!cancelled) setReport(parseStageRunReport(answer));
        })
        .catch(() => {});
    read();
    const timer = setInterval(read, RUN_STATE_POLL_MS);
    return () => {
      cancelled = true;
      clearInterval(timer);
    };
  }, [taskId, stage, watching, sessionId]);
  return report;
}
