// Rendered markdown in the page: blocks shown before the highlighter are coloured in place.
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { setHighlighterLoader, startHighlighter } from "./highlighter";
import { MarkdownContent } from "./MarkdownContent";

const fakeColourer = {
  getLoadedLanguages: () => ["typescript"],
  codeToHtml: (code: string) => `<pre class="shiki"><code><span style="color:#f00">${code}</span></code></pre>`,
};

afterEach(() => {
  cleanup();
  setHighlighterLoader(null);
});

describe("MarkdownContent", () => {
  it("colours a block that reached the page after the highlighter's own upgrade", async () => {
    let finishLoad: (colourer: typeof fakeColourer) => void = () => {};
    setHighlighterLoader(() => new Promise((resolve) => (finishLoad = resolve)));
    const loading = startHighlighter();
    // Rendered while loading, kept out of the document until the load is done.
    const detached = document.createElement("div");
    const { unmount } = render(<MarkdownContent source={"```ts\nlet a = 1\n```"} testId="doc" />, { container: detached });
    expect(detached.querySelector(".code-block")!.getAttribute("data-highlight-pending")).toBe("true");
    await act(async () => {
      finishLoad(fakeColourer);
      await loading;
    });
    const upgraded = detached.querySelector(".code-block")!;
    expect(upgraded.hasAttribute("data-highlight-pending")).toBe(false);
    expect(upgraded.querySelector('.code-block__code span[style="color:#f00"]')!.textContent).toBe("let a = 1");
    unmount();
  });

  it("renders sanitised markdown inside the prose container", () => {
    render(<MarkdownContent source={"**bold** <img src=x onerror=bad()>"} testId="doc" />);
    const doc = screen.getByTestId("doc");
    expect(doc.querySelector("strong")!.textContent).toBe("bold");
    expect(doc.querySelector("[onerror]")).toBeNull();
  });
});
