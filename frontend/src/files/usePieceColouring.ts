// Colours a long file in the background, piece by piece from its start (a piece's colours
// depend on the grammar state the text before it left), yielding between pieces so that no
// piece holds the page for long. Lines not yet reached show plain.
import { useEffect, useState } from "react";
import { pieceColourer, type ColouredToken } from "../markdown/highlighter";
import { messageTasks } from "../terminal/outputBatcher";

/** Lines in the first piece; later pieces grow or shrink to take about PIECE_BUDGET_MS each. */
const FIRST_PIECE_LINES = 50;
const PIECE_BUDGET_MS = 8;
const MAX_PIECE_LINES = 1_000;

/** The next piece's size from how long the last one took, kept between 20 lines and the maximum. */
export function nextPieceLines(lines: number, tookMs: number): number {
  const scaled = tookMs <= 0 ? lines * 2 : Math.round((lines * PIECE_BUDGET_MS) / tookMs);
  return Math.max(20, Math.min(MAX_PIECE_LINES, scaled, lines * 2));
}

// A message round trip yields to the page without the clamping of nested timers, on the
// page's one message channel: a channel made per wait and no longer referenced may be
// collected with its message still pending, and the colouring would stop there.
const yieldToPage = () => new Promise<void>((resolve) => void messageTasks().request(resolve));

/** The coloured lines so far (a sparse array by line index) and how many are done; empty while `lines` is null. */
export function usePieceColouring(
  lines: readonly string[] | null,
  language: string,
): { coloured: readonly (ColouredToken[] | undefined)[]; done: number } {
  const [progress, setProgress] = useState<{
    lines: readonly string[] | null;
    coloured: (ColouredToken[] | undefined)[];
    done: number;
  }>({ lines: null, coloured: [], done: 0 });

  useEffect(() => {
    if (!lines) return;
    let live = true;
    const coloured: (ColouredToken[] | undefined)[] = new Array(lines.length);
    (async () => {
      const colour = await pieceColourer(language);
      if (!colour) return;
      let state: unknown = undefined;
      let size = FIRST_PIECE_LINES;
      for (let from = 0; from < lines.length && live; from += size) {
        const piece = lines.slice(from, from + size);
        const began = performance.now();
        try {
          const result = colour(piece.join("\n"), state);
          // A line break the highlighter counts and the viewer does not (a lone carriage
          // return) would shift every colour after it: such a piece stays plain.
          if (result.lines.length === piece.length) result.lines.forEach((tokens, i) => (coloured[from + i] = tokens));
          state = result.state;
        } catch {
          return;
        }
        const took = performance.now() - began;
        setProgress({ lines, coloured, done: Math.min(lines.length, from + piece.length) });
        size = nextPieceLines(piece.length, took);
        await yieldToPage();
      }
    })();
    return () => {
      live = false;
    };
  }, [lines, language]);

  return progress.lines === lines ? progress : { coloured: [], done: 0 };
}
