// The terminal widget and its add-ons, fetched the first time a pane needs a terminal
// rather than with the page: most views never show one.
import type { FitAddon } from "@xterm/addon-fit";
import type { Unicode11Addon } from "@xterm/addon-unicode11";
import type { WebglAddon } from "@xterm/addon-webgl";
import type { Terminal } from "@xterm/xterm";
import { loadTerminalFont } from "./terminalFont";

export interface TerminalKit {
  Terminal: typeof Terminal;
  FitAddon: typeof FitAddon;
  Unicode11Addon: typeof Unicode11Addon;
  /** Only where the renderer pays (webglPays) when the kit is fetched: elsewhere it is never run. */
  WebglAddon: typeof WebglAddon | null;
}

/**
 * Whether the terminal's WebGL renderer is worth its GL context here: the desktop shell
 * says whether a GPU draws the page (`__KORVANE_WEBVIEW_GPU__`); a page without that word
 * (a browser) tries it. On software GL the add-on draws no faster than the default
 * renderer and costs a GL context and its buffers, several MB, each time a pane is shown.
 */
export function webglPays(): boolean {
  return (globalThis as { __KORVANE_WEBVIEW_GPU__?: unknown }).__KORVANE_WEBVIEW_GPU__ !== false;
}

let kit: TerminalKit | null = null;
let loading: Promise<TerminalKit> | null = null;

/** The kit once it has arrived, else null. */
export const loadedTerminalKit = (): TerminalKit | null => kit;

/**
 * Fetches the kit once; later calls share the load, and a failed load is tried again next time.
 * The terminal's face comes with it, so that no terminal measures its cells before the face is in.
 */
export function loadTerminalKit(): Promise<TerminalKit> {
  loading ??= Promise.all([
    import("@xterm/xterm"),
    import("@xterm/addon-fit"),
    import("@xterm/addon-unicode11"),
    // A page no GPU draws never runs the add-on: it is not fetched, parsed or kept there.
    webglPays() ? import("@xterm/addon-webgl") : null,
    import("@xterm/xterm/css/xterm.css"),
    loadTerminalFont(),
  ]).then(
    ([xterm, fit, unicode, webgl]) =>
      (kit = {
        Terminal: xterm.Terminal,
        FitAddon: fit.FitAddon,
        Unicode11Addon: unicode.Unicode11Addon,
        WebglAddon: webgl?.WebglAddon ?? null,
      }),
    (failure: unknown) => {
      loading = null;
      throw failure;
    },
  );
  return loading;
}
