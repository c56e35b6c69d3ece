// The workflow classification the pane shows: the task record's at first, replaced whole by the
// scope agent's classification event, cleared when the task loses its workflow or a run restarts.
import { useCallback, useEffect, useRef, useState } from "react";
import { useBackendEvent } from "../../events/useBackendEvent";
import { classificationFromEvent, classificationFromTask, type WorkflowClassification } from "./scopeRules";

export function useWorkflowClassification(taskId: string, workflow: unknown) {
  const [classification, setClassification] = useState<WorkflowClassification | null>(() => classificationFromTask(workflow));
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

  const clear = useCallback(() => setClassification(null), []);
  return { classification, clear };
}
