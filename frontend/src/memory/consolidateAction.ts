// The consolidation request behind "Consolidate now" and "Run consolidation now",
// with the toasts the builder sees for each outcome.
import { errorText } from "../commands/errors";
import { useConsolidationRunStore } from "../stores/consolidationRunStore";
import { useMemoryStore } from "../stores/memoryStore";
import { addToast } from "../stores/toastStore";

export const CONSOLIDATING_LABEL = "Consolidating…";

export async function requestConsolidation(): Promise<void> {
  try {
    const outcome = await useMemoryStore.getState().triggerConsolidation();
    if (outcome === null) return;
    // An answer that started no agent ends the request here: no finish event will follow.
    if (outcome.started) addToast("Consolidation queued", "success");
    else addToast(outcome.message, "info");
  } catch (error) {
    addToast(errorText(error) ?? "Consolidation failed", "error");
  }
}

/** Whether a consolidation was asked for or runs, so its buttons read "Consolidating…". */
export function useConsolidationBusy(): boolean {
  const pending = useMemoryStore((s) => s.consolidationPending);
  const running = useConsolidationRunStore((s) => s.isRunning);
  return pending || running;
}
