// Characters agents print that the terminal's fonts lack, swapped for the nearest ones they
// draw: the agent CLI marks each tool call with "⏺" (record button), which neither the embedded
// monospace face nor a plain Linux desktop's fonts have, so it showed as a missing-glyph box.
// The stand-ins are one cell wide too, so no line moves.
const STAND_INS: Readonly<Record<string, string>> = {
  "\u23FA": "\u25CF", // ⏺ → ●
};

const MISSING = new RegExp(`[${Object.keys(STAND_INS).join("")}]`, "g");

/** The text with every character no terminal font draws replaced by its stand-in. */
export function withDrawableGlyphs(text: string): string {
  return text.replace(MISSING, (found) => STAND_INS[found]!);
}
