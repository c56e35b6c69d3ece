// The workflow classification the pane shows: the task record's at first, replaced whole by the
// scope agent's classification event, cleared when the task loses its workflow. A restarted run
// drops what an earlier event said but keeps the record's, since a resumed agent classifies again
// only when the stages change and its approval must still reach the recorded next stage.
import { useCallback, useEffect, useRef, useState } from "react";
import { useBackendEvent } from "../../events/useBackendEvent";
import { classificationFromEvent, classificationFromTask, type WorkflowClassification } from "./scopeRules";

export function useWorkflowClassification(taskId: string, workflow: unknown) {
  const [classification, setClassification] = useState<WorkflowClassification | null>(() =>
    classificationFromTask(workflow),
  );
  const key = JSON.stringify(workflow ?? null);
  const seenKey = useRef(key);

  useEffect(() => {
    if (seenKey.current === key) return;
    seenKey.current = key;
    const fromTask = classificationFromTask(workflow);
    // A newer record keeps what the agent's event said unless the workflow went away.
    setClassification((current) => (fromTask === null ? null : current?.fromEvent ? current : fromTask));
  }, [key]);

  useBackendEvent<Record<string, unknown>>("mcp:workflow-classified", (payload) => {
    if (payload?.taskId === taskId) setClassification(classificationFromEvent(payload));
  });

  const recorded = useRef(workflow);
  recorded.current = workflow;
  const clear = useCallback(() => setClassification(classificationFromTask(recorded.current)), []);
  return { classification, clear };
}
