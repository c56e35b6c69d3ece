// A few terminal widgets kept alive across tab switches, keyed by pane; detached
// ones wait off screen, and only the pane on show holds a WebGL context, where a GPU draws it, and
// tells a screen reader what its agent prints.
import type { FitAddon } from "@xterm/addon-fit";
import type { WebglAddon } from "@xterm/addon-webgl";
import type { IDisposable, Terminal } from "@xterm/xterm";
import { createTerminalKeyFilter } from "./focusKeys";
import { announceOutput, type OutputAnnouncer } from "./outputAnnouncer";
import { paceRowDrawing } from "./rowPacing";
import { loadedTerminalKit, type TerminalKit, webglPays } from "./terminalKit";
import { terminalLooks } from "./terminalLooks";
import { TERMINAL_OPTIONS } from "./terminalTheme";

export const POOL_KEEP = 6;
export const ATTACH_FAILED = "terminal-pool: failed to attach host to container";
const GLOBAL_SLOT = "__korvane_terminal_pool_v1__";

export const KIT_NOT_LOADED = "terminal-pool: the terminal widget has not been loaded";

export type DataSink = (data: string) => void;

interface PoolEntry {
  paneId: string;
  terminal: Terminal;
  fit: FitAddon;
  host: HTMLDivElement;
  pinnedAt: number;
  lastAttachedAt: number;
  attached: boolean;
  dataSink: DataSink | null;
  webgl: WebglAddon | null;
  webglLoss: IDisposable | null;
  webglTried: boolean;
  lastEmittedCols: number | null;
  lastEmittedRows: number | null;
  input: IDisposable | null;
  /** What the agent prints, told to a screen reader while the pane is shown (outputAnnouncer.ts). */
  announcer: OutputAnnouncer | null;
  lastStage: string | null;
}

export interface Acquired {
  terminal: Terminal;
  fit: FitAddon;
  host: HTMLDivElement;
  isFreshConstruct: boolean;
  crossStageReset: boolean;
}

function kit(): TerminalKit {
  const loaded = loadedTerminalKit();
  if (!loaded) throw new Error(KIT_NOT_LOADED);
  return loaded;
}

/** The add-on's renderer, as far as the pool reaches into it to stop its blink timer. */
interface WebglRendererInside {
  _cursorBlinkStateManager?: IDisposable;
}
const rendererOf = (addon: WebglAddon): WebglRendererInside | undefined =>
  (addon as unknown as { _renderer?: WebglRendererInside })._renderer;

const quietly = (step: () => void) => {
  try {
    step();
  } catch {
    // Tearing down a widget must never fail the caller.
  }
};

/**
 * Clears a widget in the order of its writes: text handed to it before and not yet parsed (the
 * last session's output) is parsed first and cleared with the rest, rather than drawn after the
 * reset; text written after the reset comes after it.
 */
function resetAfterWhatItHolds(terminal: Terminal): void {
  quietly(() => terminal.write("", () => quietly(() => terminal.reset())));
}

/**
 * After what the terminal holds: leaves a full screen, resets modes, colours and margins (not the
 * text), and scrolls every row of the screen into the scrollback, so the next program draws on a
 * clean screen while what the last one printed can still be scrolled back to.
 */
function scrollScreenAway(terminal: Terminal): void {
  const rows = terminal.rows;
  quietly(() => terminal.write(`\u001b[?1049l\u001b[!p\u001b[${rows};1H${"\r\n".repeat(rows)}\u001b[H`));
}

/** Told with the terminal's input, where a keyboard or screen-reader user is when it matters. */
export const TERMINAL_WAY_OUT =
  "Keys go to the agent. To leave the terminal, press Escape, then Tab or Shift+Tab; F6 moves to the next region.";

let describedTerminals = 0;

/** Ties the way out of the terminal to its input as the input's accessible description. */
function describeWayOut(entry: PoolEntry): void {
  const input = entry.terminal.textarea;
  if (!input) return;
  const note = document.createElement("span");
  note.id = `korvane-terminal-way-out-${++describedTerminals}`;
  note.hidden = true;
  note.textContent = TERMINAL_WAY_OUT;
  entry.host.appendChild(note);
  input.setAttribute("aria-describedby", note.id);
}

export class TerminalPool {
  private readonly entries = new Map<string, PoolEntry>();
  private attachedPaneId: string | null = null;
  private tick = 0;
  private anchorElement: HTMLDivElement | null = null;

  get size(): number {
    return this.entries.size;
  }

  get attachedPane(): string | null {
    return this.attachedPaneId;
  }

  has(paneId: string): boolean {
    return this.entries.has(paneId);
  }

  isAttached(paneId: string): boolean {
    return this.entries.get(paneId)?.attached ?? false;
  }

  /** Needs the terminal kit loaded (`loadTerminalKit`); every other operation works without it. */
  acquire(paneId: string, container: HTMLElement, stage?: string): Acquired {
    kit();
    let entry = this.entries.get(paneId);
    let fresh = false;
    // A host that cannot be placed gets one more try with a brand-new entry.
    for (let attempt = 0; ; attempt++) {
      if (!entry) {
        this.makeRoom();
        entry = this.construct(paneId);
        fresh = true;
      }
      try {
        container.appendChild(entry.host);
        break;
      } catch {
        this.dispose(entry);
        entry = undefined;
        if (attempt === 1) throw new Error(ATTACH_FAILED);
      }
    }
    if (fresh) this.open(entry);
    let crossStageReset = false;
    if (stage !== undefined) {
      if (entry.lastStage !== null && entry.lastStage !== stage) {
        resetAfterWhatItHolds(entry.terminal);
        entry.pinnedAt = 0;
        crossStageReset = true;
      }
      entry.lastStage = stage;
    }
    entry.attached = true;
    entry.announcer?.shown(true);
    this.attachedPaneId = paneId;
    entry.lastAttachedAt = ++this.tick;
    return { terminal: entry.terminal, fit: entry.fit, host: entry.host, isFreshConstruct: fresh, crossStageReset };
  }

  release(paneId: string): void {
    const entry = this.entries.get(paneId);
    if (!entry) return;
    entry.dataSink = null;
    if (this.attachedPaneId === paneId) this.attachedPaneId = null;
    entry.attached = false;
    entry.announcer?.shown(false);
    entry.lastAttachedAt = ++this.tick;
    // A detached terminal does not blink; the view that shows it again sets its own.
    quietly(() => {
      entry.terminal.options.cursorBlink = false;
    });
    this.dropWebgl(entry);
    quietly(() => this.anchor().appendChild(entry.host));
  }

  destroy(paneId: string): void {
    const entry = this.entries.get(paneId);
    if (entry) this.dispose(entry);
  }

  /** A new program takes the terminal's place: see `scrollScreenAway`. */
  startAfresh(paneId: string): void {
    const entry = this.entries.get(paneId);
    if (!entry) return;
    scrollScreenAway(entry.terminal);
    entry.pinnedAt = 0;
  }

  resetScrollback(paneId: string): void {
    const entry = this.entries.get(paneId);
    if (!entry) return;
    resetAfterWhatItHolds(entry.terminal);
    entry.pinnedAt = 0;
  }

  setDataSink(paneId: string, sink: DataSink | null): void {
    const entry = this.entries.get(paneId);
    if (entry) entry.dataSink = sink;
  }

  shouldEmitResize(paneId: string, cols: number, rows: number): boolean {
    const entry = this.entries.get(paneId);
    if (!entry) return false;
    if (entry.lastEmittedCols === cols && entry.lastEmittedRows === rows) return false;
    entry.lastEmittedCols = cols;
    entry.lastEmittedRows = rows;
    return true;
  }

  getLastEmittedSize(paneId: string): { cols: number; rows: number } | null {
    const entry = this.entries.get(paneId);
    if (!entry || entry.lastEmittedCols === null || entry.lastEmittedRows === null) return null;
    return { cols: entry.lastEmittedCols, rows: entry.lastEmittedRows };
  }

  /** Tries the GPU renderer once per attachment where a GPU draws it; any failure keeps the default renderer. */
  loadWebglIfNeeded(paneId: string): void {
    const entry = this.entries.get(paneId);
    if (!entry || entry.webglTried || entry.webgl) return;
    entry.webglTried = true;
    const Addon = kit().WebglAddon;
    if (!webglPays() || !Addon) return;
    try {
      const addon = new Addon();
      entry.webglLoss = addon.onContextLoss(() => this.dropWebgl(entry));
      entry.terminal.loadAddon(addon);
      entry.webgl = addon;
    } catch {
      this.dropWebgl(entry);
      entry.webglTried = true;
    }
  }

  hasWebgl(paneId: string): boolean {
    return this.entries.get(paneId)?.webgl != null;
  }

  getPaneState(paneId: string): { pinnedAt: number } | null {
    const entry = this.entries.get(paneId);
    return entry ? { pinnedAt: entry.pinnedAt } : null;
  }

  advancePaneState(paneId: string, pinnedAt: number): void {
    const entry = this.entries.get(paneId);
    if (entry) entry.pinnedAt = pinnedAt;
  }

  /** Disposes every entry; for a project switch and for tests. */
  clear(): void {
    for (const entry of [...this.entries.values()]) this.dispose(entry);
    terminalLooks().dropUnused();
  }

  private construct(paneId: string): PoolEntry {
    const { Terminal, FitAddon } = kit();
    const terminal = new Terminal(TERMINAL_OPTIONS);
    const fit = new FitAddon();
    const host = document.createElement("div");
    host.setAttribute("data-korvane-pooled-terminal", paneId);
    host.setAttribute("data-recording-block", "");
    host.style.width = "100%";
    host.style.height = "100%";
    const entry: PoolEntry = {
      paneId,
      terminal,
      fit,
      host,
      pinnedAt: 0,
      lastAttachedAt: 0,
      attached: false,
      dataSink: null,
      webgl: null,
      webglLoss: null,
      webglTried: false,
      lastEmittedCols: null,
      lastEmittedRows: null,
      input: null,
      announcer: null,
      lastStage: null,
    };
    this.entries.set(paneId, entry);
    return entry;
  }

  private open(entry: PoolEntry): void {
    // The renderer's style sheets are the look's, shared by every widget of it (terminalLooks.ts).
    terminalLooks().opening(() => entry.terminal.open(entry.host));
    paceRowDrawing(entry.terminal);
    entry.terminal.loadAddon(entry.fit);
    entry.terminal.loadAddon(new (kit().Unicode11Addon)());
    entry.terminal.unicode.activeVersion = "11";
    entry.terminal.attachCustomKeyEventHandler(createTerminalKeyFilter());
    describeWayOut(entry);
    entry.announcer = announceOutput(entry.terminal, entry.host);
    entry.input = entry.terminal.onData((data) => entry.dataSink?.(data));
  }

  /** With 6 or more entries, the detached one attached longest ago goes; attached ones never do. */
  private makeRoom(): void {
    if (this.entries.size < POOL_KEEP) return;
    const detached = [...this.entries.values()]
      .filter((e) => !e.attached)
      .sort((a, b) => a.lastAttachedAt - b.lastAttachedAt);
    if (detached.length > 0) this.dispose(detached[0]);
  }

  private dropWebgl(entry: PoolEntry): void {
    const loss = entry.webglLoss;
    const addon = entry.webgl;
    entry.webglLoss = null;
    entry.webgl = null;
    entry.webglTried = false;
    if (loss) quietly(() => loss.dispose());
    if (!addon) return;
    // The renderer takes its canvas out of the page as it goes: find its context first.
    const contexts: WebGLRenderingContext[] = [];
    for (const canvas of entry.host.querySelectorAll("canvas"))
      quietly(() => {
        const context = (canvas.getContext("webgl2") ?? canvas.getContext("webgl")) as WebGLRenderingContext | null;
        if (context) contexts.push(context);
      });
    const renderer = rendererOf(addon);
    // The widget goes back to its default renderer, whose sheets are its look's as at its opening.
    quietly(() => terminalLooks().opening(() => addon.dispose()));
    // The renderer leaves its blink timer out of what it disposes, and that timer keeps the
    // whole renderer (its GPU context and glyph atlas) alive: one kept per tab shown. The
    // cursor may also blink by the program's own request, so the timer is stopped here too.
    quietly(() => renderer?._cursorBlinkStateManager?.dispose());
    // Give the GPU context back now rather than whenever the canvas is collected.
    for (const context of contexts) quietly(() => context.getExtension("WEBGL_lose_context")?.loseContext());
  }

  private dispose(entry: PoolEntry): void {
    if (this.entries.get(entry.paneId) === entry) this.entries.delete(entry.paneId);
    if (this.attachedPaneId === entry.paneId && entry.attached) this.attachedPaneId = null;
    this.dropWebgl(entry);
    quietly(() => entry.input?.dispose());
    quietly(() => entry.announcer?.dispose());
    quietly(() => {
      const canvas = entry.host.querySelector("canvas");
      if (canvas) {
        canvas.width = 0;
        canvas.height = 0;
      }
    });
    quietly(() => entry.terminal.dispose());
    quietly(() => entry.host.remove());
  }

  private anchor(): HTMLDivElement {
    if (this.anchorElement && this.anchorElement.isConnected) return this.anchorElement;
    const anchor = document.createElement("div");
    anchor.setAttribute("data-korvane-terminal-pool-anchor", "");
    Object.assign(anchor.style, {
      position: "absolute",
      left: "-99999px",
      top: "0",
      width: "1px",
      height: "1px",
      overflow: "hidden",
      visibility: "hidden",
      pointerEvents: "none",
    });
    document.body.appendChild(anchor);
    this.anchorElement = anchor;
    return anchor;
  }
}

const slot = globalThis as unknown as Record<string, TerminalPool | undefined>;
export const terminalPool: TerminalPool = (slot[GLOBAL_SLOT] ??= new TerminalPool());
