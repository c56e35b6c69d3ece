// The tab bar over the main area.
import {
  memo,
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent as ReactPointerEvent,
} from "react";
import { useAppStore, type Tab } from "../stores/appStore";
import { useSessionStore } from "../stores/sessionStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { useUnpublishedMerge } from "../stores/unpublishedMerge";
import { NOT_PUBLISHED } from "../tasks/publication";
import { tabStatus } from "./tabStatus";
import { Icon } from "../ui/Icon";
import type { Point } from "../ui/popoverPlacement";
import { dropIndex, DRAG_START_PX, markerSide, shiftOf } from "./tabDrag";
import { ACTIVITY_LABELS, keyTarget, TAB_ICONS, wheelTarget } from "./tabLook";
import { useTaskMenu } from "./TaskMenu";
import styles from "./TabBar.module.css";

export const WHEEL_SWITCH_MS = 80;

interface Drag {
  from: number;
  startX: number;
  pointerId: number;
  moving: boolean;
  dx: number;
  width: number;
  centres: number[];
  target: number;
}

interface DragView {
  from: number;
  dx: number;
  width: number;
  target: number;
}

export function TabBar() {
  const tabs = useAppStore((s) => s.openTabs);
  const activeTabId = useAppStore((s) => s.activeTabId);
  const strip = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const lastWheelSwitch = useRef(-Infinity);
  const [dragView, setDragView] = useState<DragView | null>(null);
  const [edges, setEdges] = useState({ left: false, right: false });
  const { openTaskMenu, taskMenu } = useTaskMenu();

  const idPrefix = useId();
  const tabElements = () => [...(strip.current?.querySelectorAll<HTMLElement>("[role=tab]") ?? [])];
  // What a drag moves and measures: the tab with its close button.
  const slotElements = () => [...(strip.current?.querySelectorAll<HTMLElement>("[data-tab-slot]") ?? [])];

  const activate = useCallback((index: number, focus: boolean) => {
    const tab = useAppStore.getState().openTabs[index];
    if (!tab) return;
    useAppStore.getState().setActiveTab(tab.id);
    const element = tabElements()[index];
    element?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
    if (focus) element?.focus();
  }, []);

  const measureEdges = useCallback(() => {
    const element = strip.current;
    if (!element) return;
    const left = element.scrollLeft > 0;
    const right = element.scrollLeft + element.clientWidth < element.scrollWidth - 1;
    setEdges((old) => (old.left === left && old.right === right ? old : { left, right }));
  }, []);

  useLayoutEffect(measureEdges, [tabs, measureEdges]);
  useEffect(() => {
    window.addEventListener("resize", measureEdges);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measureEdges);
    if (strip.current) observer?.observe(strip.current);
    return () => {
      window.removeEventListener("resize", measureEdges);
      observer?.disconnect();
    };
  }, [measureEdges]);

  // A native listener: React's wheel listener is passive and could not keep the page from scrolling.
  useEffect(() => {
    const element = strip.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      if (Math.abs(event.deltaY) <= Math.abs(event.deltaX)) {
        element.scrollLeft += event.deltaX;
        return;
      }
      event.preventDefault();
      const now = performance.now();
      if (now - lastWheelSwitch.current < WHEEL_SWITCH_MS) return;
      const { openTabs, activeTabId: active } = useAppStore.getState();
      const target = wheelTarget(
        openTabs.findIndex((tab) => tab.id === active),
        event.deltaY > 0,
        openTabs.length,
      );
      if (target === null) return;
      lastWheelSwitch.current = now;
      activate(target, false);
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, [activate]);

  const onKeyDown = useCallback(
    (event: KeyboardEvent, index: number) => {
      if (event.key === "Enter" || event.key === " ") {
        event.preventDefault();
        activate(index, false);
        return;
      }
      const target = keyTarget(event.key, index, useAppStore.getState().openTabs.length);
      if (target === null) return;
      event.preventDefault();
      activate(target, true);
    },
    [activate],
  );

  const onPointerDown = useCallback((event: ReactPointerEvent<HTMLElement>, index: number) => {
    if (event.button !== 0 || (event.target as HTMLElement).closest("[data-tab-close]")) return;
    const rects = slotElements().map((element) => element.getBoundingClientRect());
    drag.current = {
      from: index,
      startX: event.clientX,
      pointerId: event.pointerId,
      moving: false,
      dx: 0,
      width: rects[index]?.width ?? 0,
      centres: rects.map((rect) => rect.left + rect.width / 2),
      target: index,
    };
  }, []);

  useEffect(() => {
    const onMove = (event: PointerEvent) => {
      const current = drag.current;
      if (!current || event.pointerId !== current.pointerId) return;
      const dx = event.clientX - current.startX;
      if (!current.moving && Math.abs(dx) < DRAG_START_PX) return;
      current.moving = true;
      current.dx = dx;
      current.target = dropIndex(current.from, current.centres[current.from] + dx, current.centres);
      setDragView({ from: current.from, dx, width: current.width, target: current.target });
    };
    const onUp = (event: PointerEvent) => {
      const current = drag.current;
      if (!current || event.pointerId !== current.pointerId) return;
      drag.current = null;
      setDragView(null);
      if (current.moving && current.target !== current.from)
        useAppStore.getState().reorderTabs(current.from, current.target);
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onUp);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onUp);
    };
  }, []);

  const onTabMenu = useCallback((taskId: string, at: Point) => openTaskMenu(taskId, at, "tab"), [openTaskMenu]);

  const side = dragView ? markerSide(dragView.from, dragView.target) : null;
  return (
    <div className={styles.bar} data-testid="tab-bar">
      {/* The tab list owns the tabs only; each close button stands beside its tab in the strip,
          so that no control sits inside another and the list holds nothing but tabs. */}
      <div
        role="tablist"
        aria-label="Open sessions"
        aria-owns={tabs.map((_, index) => `${idPrefix}-tab-${index}`).join(" ") || undefined}
      />
      <div
        ref={strip}
        className={styles.strip}
        data-testid="tab-strip"
        data-overflow-left={edges.left ? "true" : undefined}
        data-overflow-right={edges.right ? "true" : undefined}
        onScroll={measureEdges}
      >
        {tabs.map((tab, index) => (
          <TabItem
            key={tab.id}
            tab={tab}
            index={index}
            elementId={`${idPrefix}-tab-${index}`}
            active={tab.id === activeTabId}
            dragging={dragView?.from === index}
            shift={
              dragView
                ? dragView.from === index
                  ? dragView.dx
                  : shiftOf(index, dragView.from, dragView.target, dragView.width)
                : 0
            }
            marker={dragView && dragView.target === index ? side : null}
            onKeyDown={onKeyDown}
            onPointerDown={onPointerDown}
            onTaskMenu={onTabMenu}
          />
        ))}
      </div>
      {tabs.length === 0 ? <span className={styles.empty}>No open tabs</span> : null}
      {taskMenu}
    </div>
  );
}

interface TabItemProps {
  tab: Tab;
  index: number;
  elementId: string;
  active: boolean;
  dragging: boolean;
  shift: number;
  marker: "left" | "right" | null;
  onKeyDown: (event: KeyboardEvent, index: number) => void;
  onPointerDown: (event: ReactPointerEvent<HTMLElement>, index: number) => void;
  onTaskMenu: (taskId: string, at: Point) => void;
}

const TabItem = memo(function TabItem({
  tab,
  index,
  elementId,
  active,
  dragging,
  shift,
  marker,
  onKeyDown,
  onPointerDown,
  onTaskMenu,
}: TabItemProps) {
  const isTask = tab.type === "task";
  const summary = useTaskStore((s) => (isTask ? s.tasks[tab.id] : undefined));
  // Subscribed so that the activity marker follows the task's stage run.
  useStageRunStore((s) => (isTask ? s.activeStages[tab.id]?.status : undefined));
  const sessionStatus = useSessionStore((s) => (tab.sessionId ? s.sessions[tab.sessionId]?.status : undefined));
  const justCompleted = useTaskStore((s) => s.justCompletedTaskId === tab.id);
  const unpublished = useUnpublishedMerge(summary);
  const completed = summary?.status === "completed";
  // A completed task's merge that origin lacks shows no tick of a finished task.
  const done = completed && unpublished === null;
  const title = summary?.title ?? tab.title;
  const status = isTask && !completed ? tabStatus(tab.id) : null;
  const activity = status ? ACTIVITY_LABELS[status] : null;
  const close = () => useAppStore.getState().closeTab(tab.id);

  return (
    <div
      className={styles.tab}
      data-tab-slot=""
      data-active={active ? "true" : undefined}
      data-session-status={sessionStatus}
      data-dragging={dragging ? "true" : undefined}
      data-shifted={shift !== 0 && !dragging ? "true" : undefined}
      data-marker={marker ?? undefined}
      data-just-completed={justCompleted ? "true" : undefined}
      data-state={status === "awaiting-review" || status === "changes-requested" ? status : undefined}
      style={shift !== 0 ? { transform: `translateX(${shift}px)` } : undefined}
      onPointerDown={(event) => onPointerDown(event, index)}
      onMouseDown={(event) => {
        // Keeps the middle button from starting the page's auto-scroll.
        if (event.button === 1) event.preventDefault();
      }}
      onAuxClick={(event) => {
        if (event.button === 1) close();
      }}
      onContextMenu={
        isTask && summary
          ? (event) => {
              event.preventDefault();
              onTaskMenu(tab.id, { x: event.clientX, y: event.clientY });
            }
          : undefined
      }
    >
      <div
        role="tab"
        id={elementId}
        className={styles.label}
        aria-selected={active}
        tabIndex={active ? 0 : -1}
        title={title}
        data-tab-id={tab.id}
        onClick={() => useAppStore.getState().setActiveTab(tab.id)}
        onKeyDown={(event) => onKeyDown(event, index)}
      >
        <Icon
          name={done ? "check" : unpublished ? "warning" : TAB_ICONS[tab.type]}
          size="sm"
          color={done ? "success" : "inherit"}
          className={styles.icon}
        />
        <span className={styles.title}>{title}</span>
        {unpublished ? <span className={styles.note}>{NOT_PUBLISHED}</span> : null}
        {isTask && summary?.revertedToBacklog && !completed ? (
          <span className={styles.note}>Reverted to backlog</span>
        ) : null}
        {activity ? (
          <span className={styles.activity} role="img" aria-label={activity} data-activity={status ?? undefined} />
        ) : null}
      </div>
      <button
        type="button"
        className={styles.close}
        data-tab-close=""
        tabIndex={-1}
        aria-label={`Close ${title}`}
        onClick={close}
      >
        <Icon name="close" size="sm" color="inherit" />
      </button>
    </div>
  );
});
