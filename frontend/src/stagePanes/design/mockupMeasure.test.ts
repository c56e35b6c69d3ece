// The height reporter that runs inside a mockup frame, run here in a page of its own.
import { waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import source from "./mockupMeasure.js?raw";

const heights: unknown[] = [];
const record = (event: MessageEvent) => {
  if ((event.data as { type?: string })?.type === "korvane:mockup-height") heights.push(event.data);
};
// A message the reporter answers lands two posts later: its own and the answer.
const settleBeforeAbsence = async () => {
  for (let turn = 0; turn < 2; turn++) await new Promise((resolve) => setTimeout(resolve, 0));
};
const size = (element: HTMLElement, name: "scrollHeight" | "offsetHeight", value: number) =>
  Object.defineProperty(element, name, { configurable: true, value });

afterEach(() => {
  window.removeEventListener("message", record);
  heights.length = 0;
});

describe("the mockup height reporter", () => {
  it("reports nothing for an empty page, then the tallest of the page's heights whenever it is asked", async () => {
    window.addEventListener("message", record);
    for (const element of [document.documentElement, document.body]) size(element, "scrollHeight", 0);
    size(document.body, "offsetHeight", 0);
    new Function(source)();
    await settleBeforeAbsence();
    expect(heights).toEqual([]);
    size(document.documentElement, "scrollHeight", 700);
    size(document.body, "scrollHeight", 650);
    size(document.body, "offsetHeight", 900);
    window.postMessage({ type: "korvane:mockup-remeasure" }, "*");
    await waitFor(() => expect(heights).toEqual([{ type: "korvane:mockup-height", height: 900 }]));
    window.postMessage({ type: "something-else" }, "*");
    await settleBeforeAbsence();
    expect(heights).toHaveLength(1);
  });
});
