// The row lists shared by the sidebar's sections and the rail's flyouts.
import type { BuildRecord } from "../stores/buildStore";
import type { ChatRecord, LiveSession } from "../stores/chatStore";
import type { SidebarGroup } from "../tasks/taskState";
import type { TaskSummary } from "../tasks/types";
import type { Point } from "../ui/popoverPlacement";
import type { SessionOwnerKind } from "./sessionMenu";
import { BuildRow, ChatRow, TaskRow } from "./SidebarRows";
import styles from "./Sidebar.module.css";

export interface RowHandlers {
  now: number;
  activeTabId: string | null;
  openTask: (task: TaskSummary) => void;
  openOwner: (kind: SessionOwnerKind, id: string) => void;
  /** Absent in the flyouts, which have no context menus. */
  onTaskMenu?: (taskId: string, at: Point) => void;
  onOwnerMenu?: (kind: SessionOwnerKind, id: string, at: Point) => void;
}

interface TaskListProps extends RowHandlers {
  section: SidebarGroup;
  tasks: readonly TaskSummary[];
  builds?: readonly BuildRecord[];
  liveBuilds: Record<string, LiveSession>;
}

export function TaskList({ section, tasks, builds = [], liveBuilds, ...handlers }: TaskListProps) {
  const { now, activeTabId, openTask, openOwner, onTaskMenu, onOwnerMenu } = handlers;
  return (
    <div className={styles.rows}>
      {tasks.map((task) => (
        <TaskRow key={task.id} task={task} section={section} now={now} active={task.id === activeTabId} onOpen={openTask} onMenu={onTaskMenu} />
      ))}
      {builds.map((build) => (
        <BuildRow
          key={build.buildId}
          build={build}
          liveSince={liveBuilds[build.buildId]?.startedAt}
          now={now}
          active={build.tabId === activeTabId}
          onOpen={openOwner}
          onMenu={onOwnerMenu}
        />
      ))}
    </div>
  );
}

interface ChatListProps extends RowHandlers {
  chats: readonly ChatRecord[];
  liveChats: Record<string, LiveSession>;
}

export function ChatList({ chats, liveChats, activeTabId, openOwner, onOwnerMenu }: ChatListProps) {
  return (
    <div className={styles.rows}>
      {chats.map((chat) => (
        <ChatRow
          key={chat.chatId}
          chat={chat}
          live={chat.chatId in liveChats}
          active={chat.chatId === activeTabId}
          onOpen={openOwner}
          onMenu={onOwnerMenu}
        />
      ))}
    </div>
  );
}
