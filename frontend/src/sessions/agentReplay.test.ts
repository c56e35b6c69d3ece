// The agent's kept output goes before what the page heard live, the shared stretch once;
// binding after a reload is tested with the hub in sessionHub.test.tsx.
import { describe, expect, it } from "vitest";
import { missingBefore } from "./agentReplay";

describe("the kept history before the live text", () => {
  it.each([
    ["nothing heard live yet", "earlier\r\n", "", "earlier\r\n"],
    ["live text that the history already ends with", "earlier\r\nnow", "now", "earlier\r\n"],
    ["live text that goes on past the history", "earlier\r\nno", "now and more", "earlier\r\n"],
    ["live text the history does not hold", "earlier", "later", "earlier"],
    ["a repeated stretch is kept once at the end only", "abcabc", "abc", "abc"],
  ])("%s", (_case, history, live, missing) => {
    expect(missingBefore(history, live)).toBe(missing);
  });
});
