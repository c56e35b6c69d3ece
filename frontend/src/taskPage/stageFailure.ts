// How a stage pane tells the builder that a command failed: a sync conflict is the one warning
// every pane gives in the same words; anything else is an error toast with the message.
import { displayError, isSyncConflict } from "../commands/errors";
import { addToast } from "../stores/toastStore";

export const SYNC_CONFLICT_TEXT = "Sync conflict — routed back to implementer";

export function toastStageFailure(error: unknown): void {
  if (isSyncConflict(error)) addToast(SYNC_CONFLICT_TEXT, "warning");
  else addToast(displayError(error), "error");
}
