// Where keys, the wheel and a drag move among the tabs.
import { describe, expect, it } from "vitest";
import { dropIndex, markerSide, shiftOf } from "./tabDrag";
import { keyTarget, wheelTarget } from "./tabLook";

describe("tab keys and wheel", () => {
  it.each([
    ["ArrowRight", 1, 2],
    ["ArrowRight", 3, 0],
    ["ArrowLeft", 0, 3],
    ["ArrowLeft", 2, 1],
    ["Home", 2, 0],
    ["End", 1, 3],
    ["a", 1, null],
  ])("%s from tab %i of four goes to %s", (key, index, target) => {
    expect(keyTarget(key, index, 4)).toBe(target);
  });

  it.each([
    [1, true, 2],
    [3, true, 0],
    [0, false, 3],
    [-1, true, 0],
    [-1, false, 3],
  ])("the wheel from tab %i (down %s) goes to %i", (active, down, target) => {
    expect(wheelTarget(active, down, 4)).toBe(target);
  });

  it("has nowhere to go without tabs", () => {
    expect(keyTarget("Home", 0, 0)).toBeNull();
    expect(wheelTarget(-1, true, 0)).toBeNull();
  });
});

describe("dragging a tab", () => {
  // Four tabs of 100 px: centres 50, 150, 250, 350.
  const centres = [50, 150, 250, 350];

  it.each([
    [0, 50 + 40, 0],
    [0, 50 + 101, 1],
    [0, 50 + 290, 2],
    [0, 50 + 310, 3],
    [3, 350 - 150, 2],
    [3, 350 - 210, 1],
    [3, 350 - 400, 0],
    [1, 150 + 99, 1],
  ])("the tab at %i with its centre at %i lands on %i", (from, centre, target) => {
    expect(dropIndex(from, centre, centres)).toBe(target);
  });

  it("shifts the tabs it passes by its width and marks the side it drops on", () => {
    expect([0, 1, 2, 3].map((i) => shiftOf(i, 0, 2, 100))).toEqual([0, -100, -100, 0]);
    expect([0, 1, 2, 3].map((i) => shiftOf(i, 3, 1, 80))).toEqual([0, 80, 80, 0]);
    expect([markerSide(0, 2), markerSide(3, 1), markerSide(1, 1)]).toEqual(["right", "left", null]);
  });
});
