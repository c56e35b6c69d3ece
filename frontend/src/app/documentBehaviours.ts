// Document-wide behaviours of the window: links never navigate it away, copy buttons
// in rendered text, the idle marker that pauses animations, and the marker of the last input.
import { isWindowFocused, openExternalLink } from "../commands/plugins";
import { copyToClipboard } from "../notices/copyToClipboard";

export const COPIED_MS = 1_500;
const EXTERNAL = /^https?:\/\//i;

/** Capture phase, before anything else sees the click: http(s) opens outside, every other link is refused. */
export function installLinkInterception(doc: Document): () => void {
  const onClick = (event: MouseEvent) => {
    const target = event.target;
    if (!(target instanceof Element)) return;
    const anchor = target.closest("a[href]");
    if (!anchor) return;
    event.preventDefault();
    const href = anchor.getAttribute("href") ?? "";
    if (EXTERNAL.test(href))
      openExternalLink(href).catch((error: unknown) => console.error("[korvane] opening a link failed:", error));
  };
  doc.addEventListener("click", onClick, true);
  return () => doc.removeEventListener("click", onClick, true);
}

function copySource(button: Element): string | null {
  const own = button.getAttribute("data-source");
  if (own !== null) return own;
  const block = button.closest(".code-block");
  if (!block) return null;
  return block.getAttribute("data-source") ?? block.querySelector("code")?.textContent ?? null;
}

/** Buttons marked "data-copy" in rendered markup copy their source and show it for a moment. */
export function installCopyButtons(doc: Document): () => void {
  const timers = new Map<Element, ReturnType<typeof setTimeout>>();
  const onClick = (event: MouseEvent) => {
    const target = event.target;
    if (!(target instanceof Element)) return;
    const button = target.closest("[data-copy]");
    if (!button) return;
    const text = copySource(button);
    if (text === null) return;
    void copyToClipboard(text).then((copied) => {
      if (!copied) return;
      const running = timers.get(button);
      if (running !== undefined) clearTimeout(running);
      button.setAttribute("data-state", "copied");
      timers.set(
        button,
        setTimeout(() => {
          timers.delete(button);
          button.removeAttribute("data-state");
        }, COPIED_MS),
      );
    });
  };
  doc.addEventListener("click", onClick);
  return () => {
    doc.removeEventListener("click", onClick);
    for (const timer of timers.values()) clearTimeout(timer);
    timers.clear();
  };
}

/** "data-app-idle" on the root element while the page is hidden or the window unfocused. */
export function installIdleMarker(win: Window): () => void {
  const doc = win.document;
  let focused = true;
  let live = true;
  // A focus event heard before the shell answers is newer than its answer.
  let heard = false;
  const apply = () => {
    if (!live) return;
    if (doc.hidden || !focused) doc.documentElement.setAttribute("data-app-idle", "");
    else doc.documentElement.removeAttribute("data-app-idle");
  };
  const onFocus = () => {
    heard = true;
    focused = true;
    apply();
  };
  const onBlur = () => {
    heard = true;
    focused = false;
    apply();
  };
  doc.addEventListener("visibilitychange", apply);
  win.addEventListener("focus", onFocus);
  win.addEventListener("blur", onBlur);
  apply();
  isWindowFocused().then(
    (now) => {
      if (heard) return;
      focused = now !== false;
      apply();
    },
    () => {},
  );
  return () => {
    live = false;
    doc.removeEventListener("visibilitychange", apply);
    win.removeEventListener("focus", onFocus);
    win.removeEventListener("blur", onBlur);
    doc.documentElement.removeAttribute("data-app-idle");
  };
}

/**
 * "data-input" on the root element: "keys" after a key press, "pointer" after a press of the
 * mouse or a touch, so that a control focused by script (a dialog's first one as it opens) shows
 * its focus ring to a builder at the keyboard in every engine, whatever its own rule for that.
 */
export function installInputModality(doc: Document): () => void {
  const root = doc.documentElement;
  const keys = () => root.setAttribute("data-input", "keys");
  const pointer = () => root.setAttribute("data-input", "pointer");
  doc.addEventListener("keydown", keys, true);
  doc.addEventListener("pointerdown", pointer, true);
  doc.addEventListener("mousedown", pointer, true);
  return () => {
    doc.removeEventListener("keydown", keys, true);
    doc.removeEventListener("pointerdown", pointer, true);
    doc.removeEventListener("mousedown", pointer, true);
    root.removeAttribute("data-input");
  };
}
