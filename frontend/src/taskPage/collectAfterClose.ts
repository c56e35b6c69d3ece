// Has the engine collect in full soon after a task page closes. WebKit's collector otherwise
// leaves what a closed page let go (its nodes, the terminal's buffers) in the old generation
// until the heap has about doubled, and the web process holds that memory all the while.
export const COLLECT_AFTER_CLOSE_MS = 1000;

// WebKit counts each torn-down frame window as a tenth of its heap let go: ten of them make
// its next collection a full one.
const ABANDONED_FRAMES = 10;

let timer: ReturnType<typeof setTimeout> | null = null;

/**
 * The page has no call that collects; tearing down frames whose window script has reached
 * is what makes WebKit report an abandoned object graph. An empty frame costs well under a
 * millisecond.
 */
function abandonFrames(): void {
  for (let i = 0; i < ABANDONED_FRAMES; i++) {
    const frame = document.createElement("iframe");
    frame.hidden = true;
    frame.tabIndex = -1;
    frame.setAttribute("aria-hidden", "true");
    document.body.appendChild(frame);
    void frame.contentWindow?.document;
    frame.remove();
  }
}

/** One collection after a run of closes: the last one counts. */
export function collectSoonAfterClose(): void {
  if (timer !== null) clearTimeout(timer);
  timer = setTimeout(() => {
    timer = null;
    abandonFrames();
  }, COLLECT_AFTER_CLOSE_MS);
}
