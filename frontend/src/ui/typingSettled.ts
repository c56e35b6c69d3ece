// Waiting for the keys the builder typed before pressing a button to reach the page.
//
// The webview hands key events to the page one at a time, each only once the page has handled
// the one before, while pointer events travel on a path of their own. On a busy machine keys
// typed quickly pile up in the window's queue, and a click that follows them overtakes the tail:
// a submit run at once would send the text cut short, and the keys that land afterwards go into
// a dialog already sending, or into whatever took the focus when it closed (a new task's
// terminal). A submit pressed by the pointer therefore waits until no key has arrived for a
// quiet spell; one pressed by a key comes after every key typed before it and runs at once.

/** The quiet spell with no key arriving after which the queue counts as drained. */
const QUIET_MS = 120;
/** A page slow to handle each key drains its queue slowly: the spell grows with that time. */
const QUIET_LIMIT_MS = 1500;
/** A key held down repeats for ever: a submit waits at most this long. */
const WAIT_LIMIT_MS = 4000;
/** How many of the latest keys' handling times the spell follows. */
const KEYS_FOLLOWED = 8;

let lastKeyAt = Number.NEGATIVE_INFINITY;
const handling: number[] = [];
let watching = false;

function now(): number {
  return performance.now();
}

/** Notes each key as it arrives, and how long the page took to handle it (until its task ended). */
function watchKeys(): void {
  if (watching || typeof window === "undefined") return;
  watching = true;
  window.addEventListener(
    "keydown",
    () => {
      const arrived = now();
      lastKeyAt = arrived;
      setTimeout(() => {
        handling.push(now() - arrived);
        if (handling.length > KEYS_FOLLOWED) handling.shift();
      }, 0);
    },
    true,
  );
}
watchKeys();

/** The spell without keys after which no key typed before now is still on its way. */
export function quietSpellMs(): number {
  const slowest = handling.length > 0 ? Math.max(...handling) : 0;
  return Math.min(QUIET_LIMIT_MS, QUIET_MS + 2 * slowest);
}

/** True when the event that is being handled is a key, or a button press made by a key. */
function pressedByKey(trigger: Event | undefined): boolean {
  if (!trigger) return false;
  if (typeof KeyboardEvent !== "undefined" && trigger instanceof KeyboardEvent) return true;
  // A button activated by Enter or Space gets a click whose count of pointer presses is 0.
  return typeof MouseEvent !== "undefined" && trigger instanceof MouseEvent && trigger.detail === 0;
}

/** The event the page is dispatching right now, when there is one. */
function currentEvent(): Event | undefined {
  return typeof window === "undefined" ? undefined : (window as { event?: Event }).event;
}

/**
 * Null when the keys typed before the current press have all arrived (a press made by a key, or
 * no key came lately), so that the caller goes on in the same turn; else a promise that resolves
 * after a quiet spell with no key arriving. Called while the press's event is being dispatched
 * (a click handler), it tells the two kinds of press apart.
 */
export function typingSettled(trigger: Event | undefined = currentEvent()): Promise<void> | null {
  if (pressedByKey(trigger)) return null;
  const started = now();
  if (started - lastKeyAt >= quietSpellMs()) return null;
  return new Promise((resolve) => {
    const check = () => {
      const at = now();
      const quietFor = at - Math.max(lastKeyAt, started);
      if (quietFor >= quietSpellMs() || at - started >= WAIT_LIMIT_MS) resolve();
      else setTimeout(check, Math.max(10, quietSpellMs() - quietFor));
    };
    setTimeout(check, quietSpellMs());
  });
}

/** True while keys typed moments ago may still be arriving: nothing should take the focus from their field. */
export function typingUnsettled(): boolean {
  return now() - lastKeyAt < quietSpellMs();
}
