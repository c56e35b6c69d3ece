// The row lists shared by the sidebar's sections and the rail's flyouts; long ones
// render only the rows near the visible part of the sidebar.
import { useMemo } from "react";
import type { BuildRecord } from "../stores/buildStore";
import type { ChatRecord, LiveSession } from "../stores/chatStore";
import type { SidebarGroup } from "../tasks/taskState";
import type { TaskSummary } from "../tasks/types";
import type { Point } from "../ui/popoverPlacement";
import { WindowedRows } from "../ui/WindowedRows";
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
  /** A task whose row is being revealed: scrolled into the list's window and kept rendered. */
  revealTaskId?: string | null;
}

interface TaskListProps extends RowHandlers {
  section: SidebarGroup;
  tasks: readonly TaskSummary[];
  builds?: readonly BuildRecord[];
  liveBuilds: Record<string, LiveSession>;
}

type TaskListItem = { task: TaskSummary; build?: undefined } | { task?: undefined; build: BuildRecord };

const taskListKey = (item: TaskListItem) => (item.task ? `task:${item.task.id}` : `build:${item.build.buildId}`);

export function TaskList({ section, tasks, builds = [], liveBuilds, ...handlers }: TaskListProps) {
  const { now, activeTabId, openTask, openOwner, onTaskMenu, onOwnerMenu, revealTaskId } = handlers;
  const items = useMemo<TaskListItem[]>(
    () => [...tasks.map((task) => ({ task })), ...builds.map((build) => ({ build }))],
    [tasks, builds],
  );
  const revealIndex = revealTaskId ? tasks.findIndex((task) => task.id === revealTaskId) : -1;
  return (
    <WindowedRows
      className={styles.rows}
      items={items}
      rowKey={taskListKey}
      revealIndex={revealIndex}
      renderRow={({ task, build }) =>
        task ? (
          <TaskRow
            task={task}
            section={section}
            now={now}
            active={task.id === activeTabId}
            onOpen={openTask}
            onMenu={onTaskMenu}
          />
        ) : (
          <BuildRow
            build={build}
            liveSince={liveBuilds[build.buildId]?.startedAt}
            now={now}
            active={build.tabId === activeTabId}
            onOpen={openOwner}
            onMenu={onOwnerMenu}
          />
        )
      }
    />
  );
}

interface ChatListProps extends RowHandlers {
  chats: readonly ChatRecord[];
  liveChats: Record<string, LiveSession>;
}

const chatKey = (chat: ChatRecord) => chat.chatId;

export function ChatList({ chats, liveChats, activeTabId, openOwner, onOwnerMenu }: ChatListProps) {
  return (
    <WindowedRows
      className={styles.rows}
      items={chats}
      rowKey={chatKey}
      renderRow={(chat) => (
        <ChatRow
          chat={chat}
          live={chat.chatId in liveChats}
          active={chat.chatId === activeTabId}
          onOpen={openOwner}
          onMenu={onOwnerMenu}
        />
      )}
    />
  );
}
