// The content under the tab bar: the active tab's view, or the welcome state.
import { useEffect } from "react";
import { ChangelogView } from "../markdown/ChangelogView";
import { FileViewer } from "../files/FileViewer";
import { useAppStore, type Tab } from "../stores/appStore";
import { useTaskStore } from "../stores/taskStore";
import { TaskTabContent } from "../taskPage/TaskTabContent";
import { WelcomeState } from "./WelcomeState";
import styles from "./MainArea.module.css";

/** The Reviews view is switched off at build time; its tabs show nothing. */
export const reviewsSurfaceEnabled = false;

/** Once the task list has loaded, task tabs whose task is gone close themselves. */
function useVanishedTaskTabsClosing(): void {
  const openTabs = useAppStore((s) => s.openTabs);
  const tasks = useTaskStore((s) => s.tasks);
  const loaded = useTaskStore((s) => s.hasLoadedOnce);
  useEffect(() => {
    if (!loaded) return;
    const closeTab = useAppStore.getState().closeTab;
    for (const tab of openTabs) if (tab.type === "task" && !(tab.id in tasks)) closeTab(tab.id);
  }, [openTabs, tasks, loaded]);
}

function NotAvailableYet({ title }: { title: string }) {
  return (
    <div className={styles.placeholder} data-testid="view-not-available">
      <p className={styles.lead}>{title}</p>
      <p className={styles.sub}>This view is not available yet.</p>
    </div>
  );
}

function TabContent({ tab }: { tab: Tab }) {
  switch (tab.type) {
    case "task":
      return <TaskTabContent taskId={tab.id} />;
    case "file":
      return <FileViewer filePath={tab.id} />;
    case "changelog":
      return <ChangelogView />;
    case "reviews":
      return reviewsSurfaceEnabled ? <NotAvailableYet title={tab.title} /> : null;
    case "chat":
    case "build":
    case "backlog":
    case "pull-requests":
    case "speed":
    case "memory":
      return <NotAvailableYet title={tab.title} />;
  }
}

export function MainArea() {
  useVanishedTaskTabsClosing();
  const activeTab = useAppStore((s) => (s.activeTabId === null ? null : s.openTabs.find((tab) => tab.id === s.activeTabId) ?? null));
  const hasTabs = useAppStore((s) => s.openTabs.length > 0);
  const activeId = useAppStore((s) => s.activeTabId);

  return (
    <div className={styles.area} data-testid="main-area">
      {!hasTabs || activeId === null ? <WelcomeState /> : activeTab ? <TabContent key={activeTab.id} tab={activeTab} /> : null}
    </div>
  );
}
