// Scrolls the sidebar to a requested task row and highlights it, waiting briefly for a row not yet rendered.
import { useEffect, useState, type RefObject } from "react";
import { useAppStore } from "../stores/appStore";
import { addToast } from "../stores/toastStore";
import { useTaskStore } from "../stores/taskStore";
import { isFinished } from "./sidebarModel";

export const REVEAL_HIGHLIGHT_MS = 1_200;
export const REVEAL_WAIT_MS = 2_000;
export const UNKNOWN_PARENT_MESSAGE = "Parent task no longer exists.";

const rowOf = (root: HTMLElement, taskId: string): HTMLElement | null =>
  [...root.querySelectorAll<HTMLElement>("[data-task-id]")].find((row) => row.dataset.taskId === taskId) ?? null;

function highlight(row: HTMLElement): void {
  row.scrollIntoView?.({ block: "center", behavior: "smooth" });
  row.dataset.revealed = "true";
  setTimeout(() => delete row.dataset.revealed, REVEAL_HIGHLIGHT_MS);
}

/**
 * `openArchive` opens (and stores open) the Archive section, where finished tasks are listed.
 * Returns the task being revealed while its row is looked for, so a windowed list renders that row.
 */
export function useRevealTask(content: RefObject<HTMLElement | null>, openArchive: () => void): string | null {
  const revealTaskId = useAppStore((s) => s.revealTaskId);
  const [revealing, setRevealing] = useState<string | null>(null);

  useEffect(() => {
    if (!revealing) return;
    const timer = setTimeout(() => setRevealing(null), REVEAL_WAIT_MS);
    return () => clearTimeout(timer);
  }, [revealing]);

  useEffect(() => {
    if (!revealTaskId) return;
    const app = useAppStore.getState();
    app.clearRevealTaskId();
    const task = useTaskStore.getState().tasks[revealTaskId];
    if (!task) {
      addToast(UNKNOWN_PARENT_MESSAGE, "error");
      return;
    }
    if (isFinished(task.status)) openArchive();
    setRevealing(task.id);
    app.openTab({ id: task.id, title: task.title, type: "task" });
    const root = content.current;
    if (!root) return;
    const row = rowOf(root, task.id);
    if (row) {
      highlight(row);
      return;
    }
    const observer = new MutationObserver(() => {
      const found = rowOf(root, task.id);
      if (!found) return;
      observer.disconnect();
      highlight(found);
    });
    observer.observe(root, { childList: true, subtree: true });
    setTimeout(() => observer.disconnect(), REVEAL_WAIT_MS);
  }, [revealTaskId, content, openArchive]);

  return revealing;
}
