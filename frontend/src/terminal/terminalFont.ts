// The terminal's face, loaded before any terminal exists. A widget measures its cell once, with
// whatever face the page has then; one measured with the fallback face keeps its shorter rows
// after the real face arrives, whose taller glyphs then draw each line over its neighbours.
import { TERMINAL_OPTIONS } from "./terminalTheme";

interface FontLoading {
  load(font: string, text?: string): Promise<unknown>;
}

const pageFonts = (): FontLoading | null => (document as Document & { fonts?: FontLoading }).fonts ?? null;

/** Resolves once the regular and bold faces are in (or could not be had: the fallback face is then what there is). */
export function loadTerminalFont(fonts: FontLoading | null = pageFonts()): Promise<void> {
  if (!fonts || typeof fonts.load !== "function") return Promise.resolve();
  const font = `${TERMINAL_OPTIONS.fontSize}px ${TERMINAL_OPTIONS.fontFamily}`;
  return Promise.all([fonts.load(font), fonts.load(`bold ${font}`)]).then(
    () => {},
    () => {},
  );
}
