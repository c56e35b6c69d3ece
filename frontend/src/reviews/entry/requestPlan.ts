// Asking the review planner for a plan: the entry store waits, and the plan comes back later
// through the planner's event.
import { startReviewPlanner } from "../../commands/api/reviewRuns";
import { displayError } from "../../commands/errors";
import { reportError } from "../../reporting/crash";
import { useReviewEntryStore } from "../../stores/reviewEntryStore";

export async function requestPlan(text: string): Promise<void> {
  const request = text.trim();
  if (request === "" || useReviewEntryStore.getState().parseStatus === "parsing") return;
  const run = useReviewEntryStore.getState().beginParse();
  try {
    const started = await startReviewPlanner(request);
    useReviewEntryStore.getState().setPlanId(started.planId, run);
  } catch (error) {
    reportError({ category: "reviewEntry.startPlanner" }, error);
    // A request the builder already cancelled leaves the current state alone.
    if (useReviewEntryStore.getState().parseRun !== run) return;
    useReviewEntryStore.getState().parseFailed(null, `Could not start the review planner: ${displayError(error)}`);
  }
}
