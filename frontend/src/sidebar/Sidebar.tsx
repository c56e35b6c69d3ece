// The sidebar: task sections, chats, builds, archive, files and the collapsed rail.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import {
  BACKLOG_VIEW_BUILT,
  CHAT_VIEW_BUILT,
  MEMORY_VIEW_BUILT,
  NEW_TASK_DIALOG_BUILT,
  PULL_REQUEST_QUEUE_BUILT,
  reviewsSurfaceEnabled,
  SETTINGS_OVERLAY_BUILT,
  SPEED_PANEL_BUILT,
} from "../surfaces/builtSurfaces";
import { FileExplorer } from "../files/FileExplorer";
import { UpdateNotice } from "../notifications/UpdateNotice";
import { useAppStore } from "../stores/appStore";
import { useBuildStore } from "../stores/buildStore";
import { UNTITLED_CHAT, useChatStore } from "../stores/chatStore";
import { CaptureIdeaDialog } from "../backlog/CaptureIdeaDialog";
import { openBacklogTab } from "../backlog/itemActions";
import { SidebarBacklogSection } from "../backlog/SidebarBacklogSection";
import { SidebarPullRequestsFlyout, SidebarPullRequestsSection } from "../pullRequests/SidebarPullRequestsSection";
import { useMemoryStore } from "../stores/memoryStore";
import { usePullRequestPolling } from "../stores/pullRequestQueueStore";
import { useSessionStore } from "../stores/sessionStore";
import { useTaskStore } from "../stores/taskStore";
import type { TaskSummary } from "../tasks/types";
import { Button } from "../ui/Button";
import { ContextMenu } from "../ui/ContextMenu";
import { CollapsibleRegion, useDisclosure, type Disclosure } from "../ui/disclosure";
import { Icon } from "../ui/Icon";
import type { Point } from "../ui/popoverPlacement";
import { SectionHeader } from "../ui/SectionHeader";
import { WindowedRows } from "../ui/WindowedRows";
import surfaces from "../ui/surfaces.module.css";
import { SECTION_STATES, type StoredSection } from "../storage/sectionStates";
import { ChatList, TaskList, type RowHandlers } from "./SectionLists";
import { openSessionOwnerTab, sessionMenuItems, type SessionOwnerKind } from "./sessionMenu";
import { SidebarRail, type FlyoutSection } from "./SidebarRail";
import { ElsewhereRow } from "./SidebarRows";
import { stageLabelLower } from "./sidebarModel";
import { useTaskMenu } from "./TaskMenu";
import { useCloseTabsOfMissingTasks } from "./useCloseTabsOfMissingTasks";
import { useRevealTask } from "./useRevealTask";
import { useSidebarClock, useSidebarData, type SidebarData } from "./useSidebarData";
import styles from "./Sidebar.module.css";

export const WIDE_MARK_MIN_WIDTH = 280;

const useSection = (section: StoredSection): Disclosure =>
  useDisclosure({ defaultOpen: SECTION_STATES[section].defaultOpen, persistKey: SECTION_STATES[section].key });

const openTaskTab = (task: TaskSummary) =>
  useAppStore.getState().openTab({ id: task.id, title: task.title, type: "task" });

/** A new chat with its own session, shown in its tab at once. */
export function startNewChat(): void {
  const chatId = crypto.randomUUID();
  const sessionId = useSessionStore.getState().createSession("chat", chatId);
  useChatStore.getState().createChat(chatId, chatId, UNTITLED_CHAT);
  useAppStore.getState().openTab({ id: chatId, title: UNTITLED_CHAT, type: "chat", sessionId });
}

interface OwnerMenu {
  kind: SessionOwnerKind;
  id: string;
  position: Point;
}

function ProductMark({ wide }: { wide: boolean }) {
  return (
    <span className={styles.mark} data-mark={wide ? "wide" : "compact"} aria-label="korvane">
      {wide ? "korvane" : "k"}
    </span>
  );
}

export interface SidebarProps {
  /** What stands on the expanded sidebar's outer edge, inside its landmark: the frame's resize handle. */
  edge?: ReactNode;
}

export function Sidebar({ edge = null }: SidebarProps = {}) {
  const collapsed = useAppStore((s) => s.sidebarCollapsed);
  const width = useAppStore((s) => s.sidebarWidth);
  const activeTabId = useAppStore((s) => s.activeTabId);
  const liveBuilds = useBuildStore((s) => s.activeBuilds);
  const liveChats = useChatStore((s) => s.activeChats);
  const justCompletedTaskId = useTaskStore((s) => s.justCompletedTaskId);
  const [search, setSearch] = useState("");
  const [capturing, setCapturing] = useState(false);
  const data = useSidebarData(search);
  const sections = {
    "needs-you": useSection("needs-you"),
    running: useSection("running"),
    idle: useSection("idle"),
    archive: useSection("archive"),
    "pull-requests": useSection("pull-requests"),
    chats: useSection("chats"),
    "active-elsewhere": useSection("active-elsewhere"),
  };
  const { counts } = data;
  // Every task row shows its age, the archive's too: a clock stopped with only finished tasks left
  // would show "1m" for ever.
  const now = useSidebarClock(counts["needs-you"] + counts.running + counts.idle + counts.archive > 0);
  const content = useRef<HTMLDivElement>(null);
  const { openTaskMenu, taskMenu } = useTaskMenu();
  const [ownerMenu, setOwnerMenu] = useState<OwnerMenu | null>(null);

  useCloseTabsOfMissingTasks();
  // The section and its flyout poll only while rendered; this keeps the states current while the sidebar is collapsed with no flyout open.
  usePullRequestPolling(counts["pull-requests"] > 0);
  const setArchiveOpen = sections.archive.setOpen;
  const openArchive = useCallback(() => setArchiveOpen(true), [setArchiveOpen]);
  const revealTaskId = useRevealTask(content, openArchive);
  useEffect(() => {
    if (justCompletedTaskId) openArchive();
  }, [justCompletedTaskId, openArchive]);

  const onTaskMenu = useCallback((taskId: string, at: Point) => openTaskMenu(taskId, at, "row"), [openTaskMenu]);
  const onOwnerMenu = useCallback(
    (kind: SessionOwnerKind, id: string, position: Point) => setOwnerMenu({ kind, id, position }),
    [],
  );
  const handlers: RowHandlers = { now, activeTabId, openTask: openTaskTab, openOwner: openSessionOwnerTab };

  const menus = (
    <>
      {taskMenu}
      {ownerMenu ? (
        <ContextMenu
          items={sessionMenuItems(ownerMenu.kind, ownerMenu.id)}
          position={ownerMenu.position}
          onClose={() => setOwnerMenu(null)}
        />
      ) : null}
    </>
  );

  const footer = (
    <>
      <UpdateNotice />
      <button type="button" className={styles.footerButton} onClick={() => useAppStore.getState().toggleSidebar()}>
        <Icon name="sidebar" size="sm" color="inherit" />
        <span>Collapse sidebar</span>
      </button>
    </>
  );

  if (collapsed) {
    const renderFlyoutRows = (section: FlyoutSection, onChosen: () => void): ReactNode | null => {
      const chosen: RowHandlers = {
        ...handlers,
        openTask: (task) => {
          onChosen();
          openTaskTab(task);
        },
        openOwner: (kind, id) => {
          onChosen();
          openSessionOwnerTab(kind, id);
        },
      };
      if (section === "chats")
        return data.chats.length === 0 ? null : <ChatList chats={data.chats} liveChats={liveChats} {...chosen} />;
      if (section === "pull-requests" && PULL_REQUEST_QUEUE_BUILT)
        return data.tasks[section].length === 0 ? null : (
          <SidebarPullRequestsFlyout tasks={data.tasks[section]} onSelect={onChosen} />
        );
      const builds = section === "pull-requests" ? [] : data.builds[section];
      if (data.tasks[section].length + builds.length === 0) return null;
      return (
        <TaskList section={section} tasks={data.tasks[section]} builds={builds} liveBuilds={liveBuilds} {...chosen} />
      );
    };
    return (
      <>
        <SidebarRail
          counts={counts}
          mark={<ProductMark wide={false} />}
          renderFlyoutRows={renderFlyoutRows}
          openDrafts={openBacklogTab}
          openArchive={() => {
            openArchive();
            useAppStore.getState().toggleSidebar();
          }}
          footer={
            <>
              <UpdateNotice />
              <button
                type="button"
                className={styles.railGlyph}
                aria-label="Expand sidebar"
                onClick={() => useAppStore.getState().toggleSidebar()}
              >
                <Icon name="sidebar" color="inherit" />
              </button>
            </>
          }
        />
        {menus}
      </>
    );
  }

  const rowHandlers: RowHandlers = { ...handlers, onTaskMenu, onOwnerMenu, revealTaskId };
  return (
    <nav className={styles.sidebar} data-testid="sidebar" aria-label="Sidebar">
      <SidebarHeader wide={width >= WIDE_MARK_MIN_WIDTH} />
      <div className={styles.search}>
        <input
          className={surfaces.textField}
          type="search"
          placeholder="Search tasks"
          aria-label="Search tasks"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
        {NEW_TASK_DIALOG_BUILT ? (
          <Button size="sm" variant="secondary" onClick={() => useAppStore.getState().requestNewTask()}>
            New task
          </Button>
        ) : null}
      </div>
      <div className={styles.content} ref={content}>
        <TaskSections data={data} sections={sections} liveBuilds={liveBuilds} handlers={rowHandlers} />
        {CHAT_VIEW_BUILT ? (
          <Section
            label="Chats"
            disclosure={sections.chats}
            count={counts.chats}
            onAdd={startNewChat}
            addLabel="Start a new chat"
          >
            {data.chats.length === 0 ? (
              <div className={styles.status}>No chats yet</div>
            ) : (
              <ChatList chats={data.chats} liveChats={liveChats} {...rowHandlers} />
            )}
          </Section>
        ) : null}
        <ActiveElsewhere data={data} disclosure={sections["active-elsewhere"]} />
        {BACKLOG_VIEW_BUILT ? (
          <>
            <SidebarBacklogSection onCapture={() => setCapturing(true)} />
            <CaptureIdeaDialog open={capturing} onClose={() => setCapturing(false)} />
          </>
        ) : null}
        {counts.archive > 0 || data.searching ? (
          <Section label="Archive" disclosure={sections.archive} count={counts.archive}>
            <TaskList section="archive" tasks={data.tasks.archive} liveBuilds={liveBuilds} {...rowHandlers} />
          </Section>
        ) : null}
        <FilesSection />
      </div>
      <div className={styles.footer}>{footer}</div>
      {menus}
      {edge}
    </nav>
  );
}

function SidebarHeader({ wide }: { wide: boolean }) {
  const app = useAppStore.getState;
  // The memory watcher keeps this list while a project is open, so a failed
  // consolidation shows here before the builder opens the memory view.
  const consolidationFailed = useMemoryStore((s) => s.failures.length > 0);
  return (
    <div className={styles.header}>
      <ProductMark wide={wide} />
      {MEMORY_VIEW_BUILT ? (
        <button
          type="button"
          className={styles.iconButton}
          aria-label={consolidationFailed ? "Open memory (unresolved consolidation failure)" : "Open memory"}
          onClick={() => app().openMemory()}
        >
          <Icon name="brain" size="sm" color="inherit" />
          {consolidationFailed ? <span className={styles.badgeDot} aria-hidden="true" /> : null}
        </button>
      ) : null}
      {SPEED_PANEL_BUILT ? (
        <button
          type="button"
          className={styles.iconButton}
          aria-label="Toggle Speed panel"
          onClick={() => app().toggleVelocityPanel()}
        >
          <Icon name="dashboard" size="sm" color="inherit" />
        </button>
      ) : null}
      {reviewsSurfaceEnabled ? (
        <button
          type="button"
          className={styles.iconButton}
          aria-label="Open reviews"
          onClick={() => app().openReviews()}
        >
          <Icon name="scan" size="sm" color="inherit" />
        </button>
      ) : null}
      {SETTINGS_OVERLAY_BUILT ? (
        <button
          type="button"
          className={styles.iconButton}
          aria-label="Open settings"
          onClick={() => app().openSettings()}
        >
          <Icon name="settings" size="sm" color="inherit" />
        </button>
      ) : null}
    </div>
  );
}

interface SectionProps {
  label: string;
  disclosure: Disclosure;
  count?: number;
  hideCount?: boolean;
  countAccent?: boolean;
  showPulse?: boolean;
  onLabelClick?: () => void;
  onAdd?: () => void;
  addLabel?: string;
  children?: ReactNode;
}

function Section({ label, disclosure, children, ...header }: SectionProps) {
  const regionId = `sidebar-section-${label.toLowerCase().replace(/\s+/g, "-")}`;
  return (
    <section aria-label={label}>
      <SectionHeader
        label={label}
        open={disclosure.open}
        onToggle={disclosure.toggle}
        controlsId={regionId}
        {...header}
      />
      <CollapsibleRegion open={disclosure.open} id={regionId}>
        {disclosure.open ? children : null}
      </CollapsibleRegion>
    </section>
  );
}

interface TaskSectionsProps {
  data: SidebarData;
  sections: Record<"needs-you" | "running" | "idle" | "pull-requests", Disclosure>;
  liveBuilds: Record<string, { sessionId: string; startedAt: string }>;
  handlers: RowHandlers;
}

function TaskSections({ data, sections, liveBuilds, handlers }: TaskSectionsProps) {
  const { counts, tasks, builds } = data;
  return (
    <>
      {counts["needs-you"] === 0 && !data.searching ? (
        <div className={styles.status} role="status">
          All caught up
        </div>
      ) : (
        <Section label="Needs you" disclosure={sections["needs-you"]} count={counts["needs-you"]} countAccent>
          <TaskList
            section="needs-you"
            tasks={tasks["needs-you"]}
            builds={builds["needs-you"]}
            liveBuilds={liveBuilds}
            {...handlers}
          />
        </Section>
      )}
      <Section label="Running" disclosure={sections.running} count={counts.running} showPulse={counts.running > 0}>
        <TaskList
          section="running"
          tasks={tasks.running}
          builds={builds.running}
          liveBuilds={liveBuilds}
          {...handlers}
        />
      </Section>
      <Section label="Idle" disclosure={sections.idle} count={counts.idle}>
        <TaskList section="idle" tasks={tasks.idle} builds={builds.idle} liveBuilds={liveBuilds} {...handlers} />
      </Section>
      {PULL_REQUEST_QUEUE_BUILT ? (
        <SidebarPullRequestsSection tasks={tasks["pull-requests"]} />
      ) : counts["pull-requests"] > 0 ? (
        <Section label="Pull requests" disclosure={sections["pull-requests"]} count={counts["pull-requests"]}>
          <TaskList section="pull-requests" tasks={tasks["pull-requests"]} liveBuilds={liveBuilds} {...handlers} />
        </Section>
      ) : null}
    </>
  );
}

interface ElsewhereItem {
  key: string;
  taskId: string;
  title: string | undefined;
  owner: { displayName: string; avatarUrl?: string | null };
  detail: string;
}

const elsewhereKey = (item: ElsewhereItem) => item.key;
const openElsewhere = (taskId: string, title: string) =>
  useAppStore.getState().openTab({ id: taskId, title, type: "task" });

function ActiveElsewhere({ data, disclosure }: { data: SidebarData; disclosure: Disclosure }) {
  const tasks = useTaskStore((s) => s.tasks);
  const items = useMemo<ElsewhereItem[]>(
    () => [
      ...data.peerTasks.map(({ peer, taskId, stage }) => {
        const name = peer.builder.displayName ?? "";
        return {
          key: `${peer.sessionId}:${taskId}`,
          taskId,
          title: tasks[taskId]?.title,
          owner: { displayName: name, avatarUrl: peer.builder.avatarUrl },
          detail: `${name} · ${stageLabelLower(stage)}`,
        };
      }),
      ...data.foreign.map((task) => {
        const owner = task.ownerBuilder?.displayName || "Another machine";
        return {
          key: task.id,
          taskId: task.id,
          title: task.title,
          owner: { displayName: owner, avatarUrl: task.ownerBuilder?.avatarUrl },
          detail: owner,
        };
      }),
    ],
    [data.peerTasks, data.foreign, tasks],
  );
  if (data.counts.elsewhere === 0) return null;
  return (
    <Section label="Active elsewhere" disclosure={disclosure} count={data.counts.elsewhere}>
      <WindowedRows
        className={styles.rows}
        items={items}
        rowKey={elsewhereKey}
        renderRow={(item) => (
          <ElsewhereRow
            taskId={item.taskId}
            title={item.title}
            avatar={item.owner}
            detail={item.detail}
            onOpen={openElsewhere}
          />
        )}
      />
    </Section>
  );
}

function FilesSection() {
  const known = useAppStore((s) => s.repoInfo !== null);
  const filesOpen = useAppStore((s) => s.filesOpen);
  if (!known) return null;
  const disclosure: Disclosure = {
    open: filesOpen,
    toggle: () => useAppStore.getState().toggleFilesSection(),
    setOpen: (open) => useAppStore.getState().setFilesOpen(open),
  };
  return (
    <Section label="Files" disclosure={disclosure} hideCount>
      <FileExplorer />
    </Section>
  );
}
