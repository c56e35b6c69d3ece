// Checks for an update 5 s after the root mounts and then every 6 hours.
import { useEffect } from "react";
import { useUpdaterStore } from "../stores/updaterStore";

export const FIRST_CHECK_DELAY_MS = 5_000;
export const CHECK_INTERVAL_MS = 21_600_000;

export function useUpdateChecks(): void {
  useEffect(() => {
    let interval: ReturnType<typeof setInterval> | null = null;
    const first = setTimeout(() => {
      void useUpdaterStore.getState().check();
      interval = setInterval(() => void useUpdaterStore.getState().check(), CHECK_INTERVAL_MS);
    }, FIRST_CHECK_DELAY_MS);
    return () => {
      clearTimeout(first);
      if (interval !== null) clearInterval(interval);
    };
  }, []);
}
