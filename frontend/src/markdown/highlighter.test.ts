// The real highlighter: colouring once ready, and the in-place upgrade of blocks rendered before.
import { afterEach, describe, expect, it } from "vitest";
import {
  HIGHLIGHTER_READY_EVENT,
  highlightFile,
  setHighlighterLoader,
  startHighlighter,
  whenHighlighterReady,
} from "./highlighter";
import { renderMarkdown } from "./renderMarkdown";

afterEach(() => {
  setHighlighterLoader(null);
  document.body.innerHTML = "";
});

const colouredSpans = (element: Element) => element.querySelectorAll("span[style]").length;

describe("highlighter", () => {
  it("upgrades blocks rendered before it was ready, tells the window once and runs queued callbacks", async () => {
    const comment = '<!-- a[0]> -->\n<p class="note">hi</p>';
    document.body.innerHTML = renderMarkdown(
      "```TS\nconst answer: number = 42;\n```\n\n```nosuchlang\nplain words\n```\n\n```html\n" + comment + "\n```",
    );
    const [known, unknown, commented] = [...document.querySelectorAll<HTMLElement>(".code-block")];
    // The sanitiser drops a source attribute that holds "-->" or "]>"; the code text stands in for it.
    expect(commented!.hasAttribute("data-source")).toBe(false);
    expect(known!.getAttribute("data-highlight-pending")).toBe("true");

    let events = 0;
    const onReady = () => events++;
    window.addEventListener(HIGHLIGHTER_READY_EVENT, onReady);
    const calls: string[] = [];
    whenHighlighterReady(() => {
      throw new Error("a failing listener");
    });
    whenHighlighterReady(() => calls.push("queued"));
    try {
      await Promise.all([startHighlighter(), startHighlighter()]);
    } finally {
      window.removeEventListener(HIGHLIGHTER_READY_EVENT, onReady);
    }

    expect(events).toBe(1);
    expect(calls).toEqual(["queued"]);
    for (const block of [known!, unknown!, commented!]) {
      expect(block.hasAttribute("data-highlight-pending")).toBe(false);
      expect(block.querySelector(".code-block__pre > .code-block__code")).not.toBeNull();
    }
    expect(colouredSpans(known!)).toBeGreaterThan(0);
    expect(known!.textContent).toContain("const answer: number = 42;");
    // A language it does not know is coloured as plain text but keeps its label.
    expect(unknown!.querySelector(".code-block__lang")!.textContent).toBe("nosuchlang");
    expect(unknown!.querySelector("code")!.textContent).toBe("plain words");
    expect(commented!.querySelector("code")!.textContent).toBe(comment);
    expect(colouredSpans(commented!)).toBeGreaterThan(0);

    // Once ready, a language already loaded is coloured at once and a late callback still runs.
    const fresh = document.createElement("div");
    fresh.innerHTML = renderMarkdown("```ts\nlet n = 1;\n```");
    expect(fresh.querySelector(".code-block")!.hasAttribute("data-highlight-pending")).toBe(false);
    expect(colouredSpans(fresh)).toBeGreaterThan(0);
    await new Promise<void>((resolve) => whenHighlighterReady(resolve));

    // A language first met now waits for its own grammar, then is upgraded in place with a new event.
    const later = document.createElement("div");
    document.body.appendChild(later);
    const arrived = new Promise<void>((resolve) =>
      window.addEventListener(HIGHLIGHTER_READY_EVENT, () => resolve(), { once: true }),
    );
    later.innerHTML = renderMarkdown("```py\nprint('hi')\n```");
    expect(later.querySelector(".code-block")!.getAttribute("data-highlight-pending")).toBe("true");
    await arrived;
    expect(later.querySelector(".code-block")!.hasAttribute("data-highlight-pending")).toBe(false);
    expect(colouredSpans(later)).toBeGreaterThan(0);
    // Grammars take a while to load on a busy machine.
  }, 60_000);

  it("loads only the grammars of the languages asked for", async () => {
    const loaded: string[] = [];
    setHighlighterLoader(async () => ({
      getLoadedLanguages: () => loaded,
      loadLanguage: async (...grammars: never[]) => {
        for (const grammar of (await Promise.all(grammars)) as { default: { name: string }[] }[])
          loaded.push(...grammar.default.map((g) => g.name));
      },
      codeToHtml: (code: string, { lang }: { lang: string }) =>
        `<pre><code><span style="x">${lang}:${code}</span></code></pre>`,
    }));
    document.body.innerHTML = renderMarkdown("```bash\nls\n```");
    await startHighlighter();
    expect(loaded).toEqual(["shellscript"]);
    expect(await highlightFile("fn main() {}", "rust")).toContain("rust:fn main() {}");
    expect(await highlightFile("x", "klingon")).toContain("text:x");
    expect(loaded).toEqual(["shellscript", "rust"]);
  });

  it("leaves every block plain and pending when loading fails", async () => {
    setHighlighterLoader(() => Promise.reject(new Error("no grammars")));
    document.body.innerHTML = renderMarkdown("```js\nx()\n```");
    expect(await startHighlighter()).toBeNull();
    const block = document.querySelector(".code-block")!;
    expect(block.getAttribute("data-highlight-pending")).toBe("true");
    expect(block.querySelector("code")!.textContent).toBe("x()");
    expect(await highlightFile("x()", "javascript")).toBe("");
  });

  it("keeps a block plain when colouring it fails", async () => {
    setHighlighterLoader(async () => ({
      getLoadedLanguages: () => ["javascript"],
      codeToHtml: () => {
        throw new Error("grammar broke");
      },
    }));
    document.body.innerHTML = renderMarkdown("```js\nx()\n```");
    await startHighlighter();
    expect(document.querySelector(".code-block")!.getAttribute("data-highlight-pending")).toBe("true");
    expect(await highlightFile("x()", "javascript")).toBe("");
  });

  it("colours a whole file, falling back to plain text for an unknown language", async () => {
    const dockerfile = await highlightFile("FROM alpine\nRUN echo hi\n", "dockerfile");
    const host = document.createElement("div");
    host.innerHTML = dockerfile;
    expect(host.querySelector("pre.shiki")).not.toBeNull();
    expect(colouredSpans(host)).toBeGreaterThan(0);
    host.innerHTML = await highlightFile("<just> words", "klingon");
    expect(host.querySelector("code")!.textContent).toBe("<just> words");
  }, 60_000);
});
