// The rows of the sidebar's lists: a task, a build, a chat and a peer's task.
import { memo, useId, type MouseEvent } from "react";
import type { BuildRecord } from "../stores/buildStore";
import type { ChatRecord } from "../stores/chatStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { useUnpublishedMerge } from "../stores/unpublishedMerge";
import type { SidebarGroup } from "../tasks/taskState";
import type { TaskSummary } from "../tasks/types";
import { Avatar } from "../ui/Avatar";
import { Icon } from "../ui/Icon";
import type { Point } from "../ui/popoverPlacement";
import { useTooltip } from "../ui/Tooltip";
import { archiveKind, buildSubtitle, taskSubtitle } from "./sidebarModel";
import styles from "./Sidebar.module.css";

/** A right-click handler that opens a row's menu at the pointer, or none for rows without one. */
function menuAt(open: ((at: Point) => void) | undefined) {
  if (!open) return undefined;
  return (event: MouseEvent) => {
    event.preventDefault();
    open({ x: event.clientX, y: event.clientY });
  };
}

interface TaskRowProps {
  task: TaskSummary;
  section: SidebarGroup;
  now: number;
  active: boolean;
  onOpen: (task: TaskSummary) => void;
  onMenu?: (taskId: string, at: Point) => void;
}

/**
 * The two lines of a row, with a blank between them in the text. The row's name reads
 * them by id, with a pause between: a name taken from the content of stacked lines would
 * run them together.
 */
function RowText({ id, title, subtitle }: { id: string; title: string; subtitle: string | null }) {
  return (
    <span className={styles.rowText}>
      <span id={`${id}-title`} className={styles.rowTitle}>
        {title}
      </span>
      {subtitle !== null ? (
        <>
          {" "}
          <span id={`${id}-subtitle`} className={styles.rowSubtitle}>
            {subtitle}
          </span>
        </>
      ) : null}
    </span>
  );
}

/** The ids of a row's parts that make up its name, in reading order. */
const namedBy = (id: string, ...parts: (string | false)[]) =>
  parts
    .filter((part) => part !== false)
    .map((part) => `${id}-${part}`)
    .join(" ");

export const TaskRow = memo(function TaskRow({ task, section, now, active, onOpen, onMenu }: TaskRowProps) {
  const id = useId();
  const archived = section === "archive";
  const reverted = archived && task.revertedToBacklog === true;
  // A merge origin refused is no finished work yet: no tick until a push publishes it.
  const unpublishedMerge = useUnpublishedMerge(task);
  const kind = archived && !reverted ? archiveKind(task.status, unpublishedMerge !== null) : null;
  const runStartedAt = useStageRunStore((s) =>
    section === "running" ? s.activeStages[task.id]?.startedAt : undefined,
  );
  const subtitle = reverted ? null : taskSubtitle({ ...task, unpublishedMerge }, section, now, runStartedAt);
  const { trigger, tooltip } = useTooltip(task.title);
  return (
    <>
      <button
        type="button"
        className={styles.row}
        data-task-id={task.id}
        data-section={section}
        data-archive-kind={kind?.word}
        data-active={active ? "true" : undefined}
        aria-current={active ? "page" : undefined}
        aria-labelledby={namedBy(id, "title", subtitle !== null && "subtitle", reverted && "tag")}
        {...trigger}
        onClick={() => onOpen(task)}
        onContextMenu={menuAt(onMenu && ((at) => onMenu(task.id, at)))}
      >
        {reverted ? <Icon name="arrow-l" size="sm" color="inherit" /> : null}
        {kind ? <Icon name={kind.icon} size="sm" color="inherit" /> : null}
        <RowText id={id} title={task.title} subtitle={subtitle} />
        {reverted ? " " : null}
        {reverted ? (
          <span id={`${id}-tag`} className={styles.tag}>
            Reverted
          </span>
        ) : null}
      </button>
      {tooltip}
    </>
  );
});

interface BuildRowProps {
  build: BuildRecord;
  liveSince: string | undefined;
  now: number;
  active: boolean;
  onOpen: (kind: "build", buildId: string) => void;
  onMenu?: (kind: "build", buildId: string, at: Point) => void;
}

export const BuildRow = memo(function BuildRow({ build, liveSince, now, active, onOpen, onMenu }: BuildRowProps) {
  const id = useId();
  const running = build.status === "running";
  const { trigger, tooltip } = useTooltip(build.title);
  return (
    <>
      <button
        type="button"
        className={styles.row}
        data-build-id={build.buildId}
        data-active={active ? "true" : undefined}
        aria-labelledby={namedBy(id, "dot", "title", "subtitle")}
        {...trigger}
        onClick={() => onOpen("build", build.buildId)}
        onContextMenu={menuAt(onMenu && ((at) => onMenu("build", build.buildId, at)))}
      >
        <span
          id={`${id}-dot`}
          className={styles.dot}
          data-kind={running ? "running" : "needs-you"}
          role="img"
          aria-label={running ? "Running" : "Needs you"}
        />
        <RowText id={id} title={build.title} subtitle={buildSubtitle(build, liveSince, now)} />
      </button>
      {tooltip}
    </>
  );
});

interface ChatRowProps {
  chat: ChatRecord;
  live: boolean;
  active: boolean;
  onOpen: (kind: "chat", chatId: string) => void;
  onMenu?: (kind: "chat", chatId: string, at: Point) => void;
}

export const ChatRow = memo(function ChatRow({ chat, live, active, onOpen, onMenu }: ChatRowProps) {
  const promoted = chat.promotedTaskIds.length;
  const { trigger, tooltip } = useTooltip(chat.title);
  return (
    <>
      <button
        type="button"
        className={styles.row}
        data-chat-id={chat.chatId}
        data-active={active ? "true" : undefined}
        {...trigger}
        onClick={() => onOpen("chat", chat.chatId)}
        onContextMenu={menuAt(onMenu && ((at) => onMenu("chat", chat.chatId, at)))}
      >
        {live ? (
          <span className={`${styles.dot} ${styles.liveDot}`} data-kind="running" role="img" aria-label="Live" />
        ) : null}
        <span className={styles.rowText}>
          <span className={styles.rowTitle}>{chat.title}</span>
        </span>
        {promoted > 0 ? (
          <span className={styles.tag} aria-label={`Promoted to ${promoted} task(s)`}>
            promoted
          </span>
        ) : null}
      </button>
      {tooltip}
    </>
  );
});

interface ElsewhereRowProps {
  taskId: string;
  title: string | undefined;
  avatar: { displayName: string; avatarUrl?: string | null } | null;
  detail: string;
  onOpen: (taskId: string, title: string) => void;
}

export const ElsewhereRow = memo(function ElsewhereRow({ taskId, title, avatar, detail, onOpen }: ElsewhereRowProps) {
  const id = useId();
  return (
    <button
      type="button"
      className={styles.row}
      data-task-id={taskId}
      disabled={title === undefined}
      aria-labelledby={namedBy(id, "title", "subtitle")}
      onClick={() => title !== undefined && onOpen(taskId, title)}
    >
      {avatar ? <Avatar displayName={avatar.displayName} avatarUrl={avatar.avatarUrl} /> : null}
      <RowText id={id} title={title ?? "(task not in your repo yet)"} subtitle={detail} />
    </button>
  );
});
