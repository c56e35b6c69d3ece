// The content under the tab bar: the active tab's view, or the welcome state, with the costly
// views left lately kept mounted and hidden (keptViews) so that switching back to one is quick.
import { useEffect, useState, type ComponentType } from "react";
import { onFirstUse } from "../ui/onFirstUse";
import { useAppStore, type Tab } from "../stores/appStore";
import { useTaskStore } from "../stores/taskStore";
import { TaskTabContent } from "../stagePanes/TaskTabContent";
import { KeptView } from "./KeptView";
import { nextKeptViews, sameKeptViews } from "./keptViews";
import { tabTypeShown } from "./tabTypesShown";
import { WelcomeState } from "./WelcomeState";
import styles from "./MainArea.module.css";

// Each view is fetched and parsed the first time a tab shows it: the idle window opens none.
const viewOnFirstUse = <Props extends object>(load: () => Promise<ComponentType<Props>>) =>
  onFirstUse(load, "view-loading", "Loading the view");
const FileViewer = viewOnFirstUse(async () => (await import("../files/FileViewer")).FileViewer);
const ChangelogView = viewOnFirstUse(async () => (await import("../markdown/ChangelogView")).ChangelogView);
const BacklogView = viewOnFirstUse(async () => (await import("../backlog/BacklogView")).BacklogView);
const PullRequestQueueView = viewOnFirstUse(
  async () => (await import("../pullRequests/PullRequestQueueView")).PullRequestQueueView,
);
const MemoryView = viewOnFirstUse(async () => (await import("../memory/MemoryView")).MemoryView);
const SpeedView = viewOnFirstUse(async () => (await import("../speed/SpeedView")).SpeedView);
const ReviewsView = viewOnFirstUse(async () => (await import("../reviews/ReviewsView")).ReviewsView);
const ChatPane = viewOnFirstUse(async () => (await import("../sessionPanes/ChatPane")).ChatPane);
const BuildPane = viewOnFirstUse(async () => (await import("../sessionPanes/BuildPane")).BuildPane);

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

/** Tabs whose view is not built close as they appear; nothing offers them, and none is kept across restarts. */
function useUnbuiltViewTabsClosing(): void {
  const openTabs = useAppStore((s) => s.openTabs);
  useEffect(() => {
    const closeTab = useAppStore.getState().closeTab;
    for (const tab of openTabs) if (!tabTypeShown(tab.type)) closeTab(tab.id);
  }, [openTabs]);
}

/** The ids of the views kept mounted, the shown one first, moved on as the tabs change. */
function useKeptViews(activeTab: Tab | null, openTabs: readonly Tab[]): readonly string[] {
  const [kept, setKept] = useState<readonly string[]>([]);
  const next = nextKeptViews(kept, activeTab, openTabs);
  // Set while rendering, so the view shown is in the list in the same pass.
  if (!sameKeptViews(kept, next)) {
    setKept(next);
    return next;
  }
  return kept;
}

function TabContent({ tab }: { tab: Tab }) {
  switch (tab.type) {
    case "task":
      return <TaskTabContent taskId={tab.id} />;
    case "file":
      return <FileViewer filePath={tab.id} />;
    case "changelog":
      return <ChangelogView />;
    case "backlog":
      return <BacklogView />;
    case "pull-requests":
      return <PullRequestQueueView />;
    case "memory":
      return <MemoryView />;
    case "speed":
      return <SpeedView />;
    case "reviews":
      return <ReviewsView />;
    case "chat":
      return <ChatPane chatId={tab.id} />;
    case "build":
      return <BuildPane buildId={tab.id} />;
  }
}

export function MainArea() {
  useVanishedTaskTabsClosing();
  useUnbuiltViewTabsClosing();
  const activeTab = useAppStore((s) =>
    s.activeTabId === null ? null : (s.openTabs.find((tab) => tab.id === s.activeTabId) ?? null),
  );
  const hasTabs = useAppStore((s) => s.openTabs.length > 0);
  const activeId = useAppStore((s) => s.activeTabId);
  const openTabs = useAppStore((s) => s.openTabs);
  const kept = useKeptViews(activeTab, openTabs);
  // In the tabs' own order, which a switch leaves alone, so no kept view is moved in the page.
  const keptTabs = openTabs.filter((tab) => kept.includes(tab.id));
  const welcome = !hasTabs || activeId === null;

  return (
    <div className={styles.area} data-testid="main-area">
      {welcome ? <WelcomeState /> : null}
      {keptTabs.map((tab) => (
        <KeptView key={tab.id} shown={!welcome && tab.id === activeTab?.id}>
          <TabContent tab={tab} />
        </KeptView>
      ))}
      {!welcome && activeTab && !kept.includes(activeTab.id) ? <TabContent key={activeTab.id} tab={activeTab} /> : null}
    </div>
  );
}
