// What the dialog and shell plug-ins do in the page: the page's alert opens a
// native, non-modal message box, and a link meant for a new window opens
// outside the app instead of navigating it.
import { invokeCommand } from "./invoke";

const OUTSIDE_LINK = /^(https?:\/\/|mailto:|tel:)/i;

/** The anchor a click landed on, when it asks for a new window with an outside address. */
function outsideLinkOf(event: MouseEvent): string | null {
  const target = event.target;
  if (!(target instanceof Element)) return null;
  const anchor = target.closest("a");
  if (!anchor || anchor.target !== "_blank") return null;
  const href = anchor.href;
  return OUTSIDE_LINK.test(href) ? href : null;
}

/** Installs both once per window (later calls do nothing); gives the way back. */
export function installPluginPageScripts(win: Window = window): () => void {
  const marked = win as Window & { __korvanePageScripts?: true };
  if (marked.__korvanePageScripts) return () => {};
  marked.__korvanePageScripts = true;

  const pageAlert = win.alert;
  win.alert = (message?: unknown): void => {
    invokeCommand("plugin:dialog|message", { message: String(message ?? "") }).catch((error: unknown) => {
      console.error("[korvane] alert failed:", error);
    });
  };

  // Bubble phase: the app's own link handler runs first, in the capture phase.
  const onClick = (event: MouseEvent): void => {
    if (event.defaultPrevented) return;
    const href = outsideLinkOf(event);
    if (!href) return;
    event.preventDefault();
    invokeCommand("plugin:shell|open", { path: href }).catch((error: unknown) => {
      console.error("[korvane] opening a link failed:", error);
    });
  };
  win.document.addEventListener("click", onClick);

  return () => {
    win.document.removeEventListener("click", onClick);
    win.alert = pageAlert;
    delete marked.__korvanePageScripts;
  };
}
