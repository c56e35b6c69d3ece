// Whether shown content has lagged behind the revision on disk for longer than an interval.
import { useEffect, useState } from "react";

export const STALE_AFTER_MS = 6_000;

export function useStaleness(displayedRevision: number, diskRevision: number, intervalMs = STALE_AFTER_MS): boolean {
  const behind = displayedRevision < diskRevision;
  const [stale, setStale] = useState(false);
  useEffect(() => {
    if (!behind) {
      setStale(false);
      return;
    }
    const timer = setTimeout(() => setStale(true), intervalMs);
    return () => clearTimeout(timer);
  }, [behind, intervalMs]);
  return behind && stale;
}
