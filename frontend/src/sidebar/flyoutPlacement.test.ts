// A rail flyout beside its glyph: kept 8 px inside the window, flipped left when it would overflow.
import { describe, expect, it } from "vitest";
import { placeFlyout } from "./flyoutPlacement";

describe("flyout placement", () => {
  const glyph = { left: 4, right: 44, top: 100 };

  it.each([
    ["beside the glyph", glyph, 200, { width: 1000, height: 800 }, { left: 52, top: 100 }],
    ["moved up near the bottom", { ...glyph, top: 700 }, 200, { width: 1000, height: 800 }, { left: 52, top: 592 }],
    ["never above the top margin", { ...glyph, top: 0 }, 900, { width: 1000, height: 800 }, { left: 52, top: 8 }],
    [
      "flipped left of a glyph near the right edge",
      { left: 900, right: 940, top: 100 },
      200,
      { width: 1000, height: 800 },
      { left: 612, top: 100 },
    ],
  ])("%s", (_case, at, height, viewport, place) => {
    expect(placeFlyout(at, height, viewport)).toEqual(place);
  });
});
