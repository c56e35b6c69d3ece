// Copies text for the builder and tells them when the clipboard refused.
import { addToast, useToastStore } from "../stores/toastStore";

export const COPY_FAILED = "korvane could not copy to your clipboard. Try again.";
export const COPY_BLOCKED = "korvane could not copy — clipboard access is blocked. Grant permission and retry.";

// A DOMException is not an Error everywhere; its name says what happened.
const isPermissionRefusal = (error: unknown) =>
  typeof error === "object" && error !== null && (error as { name?: unknown }).name === "NotAllowedError";

/** True when the text reached the clipboard. */
export async function copyToClipboard(text: string, successMessage?: string): Promise<boolean> {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  if (!clipboard || typeof clipboard.writeText !== "function") {
    addToast(COPY_FAILED, "error");
    return false;
  }
  try {
    await clipboard.writeText(text);
  } catch (error) {
    if (isPermissionRefusal(error)) {
      useToastStore.getState().addPersistentToast({
        message: COPY_BLOCKED,
        variant: "error",
        action: { label: "Retry", onClick: () => void copyToClipboard(text, successMessage) },
      });
    } else {
      addToast(COPY_FAILED, "error");
    }
    return false;
  }
  if (successMessage) addToast(successMessage, "success");
  return true;
}
