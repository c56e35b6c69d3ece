// Saves changed keys of one backlog item; the back end's answer replaces the stored item, and a
// refusal is told in a toast.
import { updateBacklogItem, type BacklogItemChanges } from "../commands/api/backlog";
import { displayError } from "../commands/errors";
import { useBacklogStore, type BacklogItem } from "../stores/backlogStore";
import { addToast } from "../stores/toastStore";

/** False when the back end refused the change. */
export async function saveItemChanges(itemId: string, changes: BacklogItemChanges): Promise<boolean> {
  try {
    const updated = (await updateBacklogItem(itemId, changes)) as BacklogItem | null;
    if (updated && typeof updated.id === "string") useBacklogStore.getState().setItem(updated);
    return true;
  } catch (error) {
    addToast(displayError(error), "error");
    return false;
  }
}
