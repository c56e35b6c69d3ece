// Rendered markdown in the page: blocks shown before the highlighter are coloured in place.
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { setMermaidLoader } from "../diagram/renderMermaid";
import { setHighlighterLoader, startHighlighter } from "./highlighter";
import { MarkdownContent } from "./MarkdownContent";

const fakeColourer = {
  getLoadedLanguages: () => ["typescript"],
  codeToHtml: (code: string) => `<pre class="shiki"><code><span style="color:#f00">${code}</span></code></pre>`,
};

afterEach(() => {
  cleanup();
  setHighlighterLoader(null);
  setMermaidLoader(null);
});

describe("MarkdownContent", () => {
  it("colours a block that reached the page after the highlighter's own upgrade", async () => {
    let finishLoad: (colourer: typeof fakeColourer) => void = () => {};
    setHighlighterLoader(() => new Promise((resolve) => (finishLoad = resolve)));
    const loading = startHighlighter();
    // Rendered while loading, kept out of the document until the load is done.
    const detached = document.createElement("div");
    const { unmount } = render(<MarkdownContent source={"```ts\nlet a = 1\n```"} testId="doc" />, {
      container: detached,
    });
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

  it("draws Mermaid fences as diagrams and leaves a fence the renderer refuses as its code", async () => {
    const drawn: string[] = [];
    setMermaidLoader(async () => ({
      initialize: () => {},
      render: async (_id: string, source: string) => {
        if (source.includes("broken")) throw new Error("Parse error");
        drawn.push(source);
        return { svg: `<svg data-drawn="yes"><text>${source.length}</text></svg>` };
      },
    }));
    const source =
      "Flow:\n\n```mermaid\ngraph TD\n  A --> B\n```\n\n```mermaid\nbroken chart\n```\n\n```ts\nlet a = 1\n```";
    render(<MarkdownContent source={source} testId="doc" />);
    const doc = screen.getByTestId("doc");
    const diagram = await screen.findByRole("img", { name: "Diagram" });
    expect(diagram.querySelector('svg[data-drawn="yes"]')).toBeTruthy();
    expect(drawn).toEqual(["graph TD\n  A --> B"]);
    await waitFor(() =>
      expect([...doc.querySelectorAll(".code-block")].map((block) => block.getAttribute("data-lang"))).toEqual([
        "mermaid",
        "ts",
      ]),
    );
  });

  it("renders sanitised markdown inside the prose container", () => {
    render(<MarkdownContent source={"**bold** <img src=x onerror=bad()>"} testId="doc" />);
    const doc = screen.getByTestId("doc");
    expect(doc.querySelector("strong")!.textContent).toBe("bold");
    expect(doc.querySelector("[onerror]")).toBeNull();
  });
});
