// The collection asked for after task pages close: once per run of closes, leaving no frame behind.
import { afterEach, expect, it, vi } from "vitest";
import { COLLECT_AFTER_CLOSE_MS, collectSoonAfterClose } from "./collectAfterClose";

afterEach(() => vi.useRealTimers());

it("tears down its empty frames once, after the last of several closes, and none stays in the page", async () => {
  vi.useFakeTimers();
  const added: Node[] = [];
  const watcher = new MutationObserver((records) => records.forEach((record) => added.push(...[...record.addedNodes].filter((node) => node.nodeName === "IFRAME"))));
  watcher.observe(document.body, { childList: true });
  const after = async (ms: number) => {
    vi.advanceTimersByTime(ms);
    await Promise.resolve();
  };
  for (let close = 0; close < 3; close++) {
    collectSoonAfterClose();
    await after(COLLECT_AFTER_CLOSE_MS - 1);
  }
  expect(added).toHaveLength(0);
  await after(1);
  const once = added.length;
  await after(COLLECT_AFTER_CLOSE_MS * 5);
  watcher.disconnect();
  expect(once).toBeGreaterThan(0);
  expect(added).toHaveLength(once);
  expect(document.querySelectorAll("iframe")).toHaveLength(0);
});
