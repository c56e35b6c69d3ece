// Keeps the memory alerts current while a project is open, with the memory view closed.
import { useEffect, useRef } from "react";
import { useBackendEvent } from "../events/useBackendEvent";
import { useAppStore } from "../stores/appStore";
import { useMemoryStore } from "../stores/memoryStore";
import { changedPaths, type KorvaneChanged } from "./useGlobalSubscriptions";

export const MEMORY_EDIT_QUIET_MS = 300;

const isMemoryFile = (path: string) => path.includes("/.korvane/memory/") && path.endsWith(".md");

export function useMemoryWatcher(): void {
  const projectPath = useAppStore((s) => s.projectPath);
  const quietTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const open = projectPath !== null;

  useEffect(() => {
    if (!open) return;
    void useMemoryStore.getState().refreshFailures();
    void useMemoryStore.getState().refreshPendingExternalEdits();
    return () => {
      if (quietTimer.current !== null) clearTimeout(quietTimer.current);
      quietTimer.current = null;
    };
  }, [open, projectPath]);

  useBackendEvent("memory:consolidation-failed", () => {
    if (useAppStore.getState().projectPath !== null) void useMemoryStore.getState().refreshFailures();
  });
  useBackendEvent<KorvaneChanged>("fs:korvane-changed", (payload) => {
    if (useAppStore.getState().projectPath === null || !changedPaths(payload).some(isMemoryFile)) return;
    if (quietTimer.current !== null) clearTimeout(quietTimer.current);
    quietTimer.current = setTimeout(() => {
      quietTimer.current = null;
      void useMemoryStore.getState().refreshPendingExternalEdits();
    }, MEMORY_EDIT_QUIET_MS);
  });
}
