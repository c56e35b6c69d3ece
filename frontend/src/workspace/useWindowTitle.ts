// The window title follows the running stage agents.
import { useEffect } from "react";
import { setWindowTitle } from "../commands/plugins";
import { useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { windowTitle } from "./windowTitle";

export function useWindowTitle(): void {
  const activeStages = useStageRunStore((s) => s.activeStages);
  const tasks = useTaskStore((s) => s.tasks);
  const title = windowTitle(activeStages, tasks);
  useEffect(() => {
    setWindowTitle(title).catch(() => {});
  }, [title]);
}
