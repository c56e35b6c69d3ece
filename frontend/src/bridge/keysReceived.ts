// The page's count of the keys it received, told to the window's shell at every key. The view
// hands keys to the page one after another while a click goes at once; the shell keeps a click
// back until the page has every key typed before it, so a dialog sent by a click right after
// quick typing holds the whole text, and no key lands in what the click brought up.

/** Counts trusted keydowns from zero (told first, as zero) and tells each new count. */
export function reportKeysReceived(target: EventTarget, tell: (count: number) => void): () => void {
  let count = 0;
  const onKey = (event: Event) => {
    // The page's own synthetic keys were never the view's.
    if (!event.isTrusted) return;
    count += 1;
    tell(count);
  };
  // Capturing at the window, before any handler can stop the key on its way.
  target.addEventListener("keydown", onKey, { capture: true });
  tell(0);
  return () => target.removeEventListener("keydown", onKey, { capture: true });
}
