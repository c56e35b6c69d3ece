// What an agent prints, told to a screen reader: a polite log beside the terminal's input gets the
// lines that changed on its screen, at most once a second and only while its pane is shown. The
// terminal draws as before (no screen-reader mode, whose tree of every row slows each frame), and
// the log keeps only its last few announcements, however long the agent prints.
import type { IDisposable, Terminal } from "@xterm/xterm";

/** The least time between two announcements: a stream of output is told in steps, not line by line. */
export const ANNOUNCE_MS = 1_000;
/** The newest changed lines one announcement tells; older ones of the same step are left out. */
export const ANNOUNCE_LINES = 6;
/** The announcements the log keeps, for a builder who reads it back. */
export const ANNOUNCEMENTS_KEPT = 8;
/** A longer line is cut there: a screen reader reads a sentence, not a screenful. */
export const LINE_CHARS = 240;

export const OUTPUT_LOG_LABEL = "Agent output";

const VISUALLY_HIDDEN: Partial<CSSStyleDeclaration> = {
  position: "absolute",
  width: "1px",
  height: "1px",
  margin: "-1px",
  padding: "0",
  overflow: "hidden",
  clip: "rect(0 0 0 0)",
  whiteSpace: "pre-wrap",
  border: "0",
};

/** The rows on the terminal's screen, trimmed, but the cursor's (what the builder is typing there). */
function screenLines(terminal: Terminal): string[] {
  const buffer = terminal.buffer.active;
  const lines: string[] = [];
  for (let row = 0; row < terminal.rows; row += 1) {
    if (row === buffer.cursorY) continue;
    const text =
      buffer
        .getLine(buffer.viewportY + row)
        ?.translateToString(true)
        .trim() ?? "";
    lines.push(text.length > LINE_CHARS ? `${text.slice(0, LINE_CHARS)}…` : text);
  }
  return lines;
}

export interface OutputAnnouncer extends IDisposable {
  /** The log element, inside the terminal's host. */
  readonly log: HTMLElement;
  /** The pane is shown (or not): a shown one tells only what changes from now on. */
  shown(shown: boolean): void;
}

/** Puts a polite log of the terminal's new lines into its host. */
export function announceOutput(terminal: Terminal, host: HTMLElement): OutputAnnouncer {
  const log = document.createElement("div");
  log.setAttribute("role", "log");
  log.setAttribute("aria-live", "polite");
  log.setAttribute("aria-label", OUTPUT_LOG_LABEL);
  log.setAttribute("data-terminal-output-log", "");
  Object.assign(log.style, VISUALLY_HIDDEN);
  host.appendChild(log);

  let showing = false;
  let told = new Set<string>();
  let timer: ReturnType<typeof setTimeout> | null = null;

  const tell = () => {
    timer = null;
    if (!showing) return;
    const lines = screenLines(terminal);
    const fresh = lines.filter((line) => line !== "" && !told.has(line)).slice(-ANNOUNCE_LINES);
    told = new Set(lines);
    if (fresh.length === 0) return;
    const announcement = document.createElement("p");
    announcement.textContent = fresh.join("\n");
    log.appendChild(announcement);
    while (log.childElementCount > ANNOUNCEMENTS_KEPT) log.firstElementChild?.remove();
  };
  // The first change of a step waits for the rest of it: one announcement a step at most.
  const parsed = terminal.onWriteParsed(() => {
    if (!showing || timer !== null) return;
    timer = setTimeout(tell, ANNOUNCE_MS);
  });

  return {
    log,
    shown(now) {
      if (now && !showing) told = new Set(screenLines(terminal));
      showing = now;
      if (!now && timer !== null) {
        clearTimeout(timer);
        timer = null;
      }
    },
    dispose() {
      parsed.dispose();
      if (timer !== null) clearTimeout(timer);
      timer = null;
      showing = false;
      log.remove();
    },
  };
}
