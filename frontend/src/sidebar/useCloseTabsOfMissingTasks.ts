// Closes the tab of every task that left the task list, once the list has loaded.
import { useEffect } from "react";
import { useAppStore } from "../stores/appStore";
import { useTaskStore } from "../stores/taskStore";

export function useCloseTabsOfMissingTasks(): void {
  const tasks = useTaskStore((s) => s.tasks);
  const loaded = useTaskStore((s) => s.hasLoadedOnce);
  useEffect(() => {
    if (!loaded) return;
    const app = useAppStore.getState();
    for (const tab of app.openTabs) if (tab.type === "task" && !(tab.id in tasks)) app.closeTab(tab.id);
  }, [tasks, loaded]);
}
