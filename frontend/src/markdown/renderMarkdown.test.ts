// The markdown pipeline: code-block markup, sanitising, inline chips and the summary line.
import { getAllByRole } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { setHighlighterLoader } from "./highlighter";
import { markdownSummary, renderInlineMarkdown, renderMarkdown } from "./renderMarkdown";

const parse = (html: string) => {
  const host = document.createElement("div");
  host.innerHTML = html;
  return host;
};

afterEach(() => setHighlighterLoader(null));

describe("renderMarkdown code blocks before the highlighter is ready", () => {
  it("labels a fence as written and keeps its source for copying", () => {
    const block = parse(renderMarkdown('```TS\nconst a = "<b>" && 1;\n```')).querySelector(".code-block")!;
    expect(block.getAttribute("data-lang")).toBe("TS");
    expect(block.getAttribute("data-source")).toBe('const a = "<b>" && 1;');
    expect(block.getAttribute("data-highlight-pending")).toBe("true");
    expect(block.querySelector(".code-block__lang")!.textContent).toBe("TS");
    expect(block.querySelector(".code-block__lang--empty")).toBeNull();
    expect(block.querySelector(".code-block__pre > .code-block__code")!.textContent).toBe('const a = "<b>" && 1;');
    expect(block.querySelector("b")).toBeNull();
    // A block that scrolls sideways is reached by the keyboard, under a name saying what it holds.
    const pre = block.querySelector(".code-block__pre")!;
    expect([pre.getAttribute("tabindex"), pre.getAttribute("role"), pre.getAttribute("aria-label")]).toEqual([
      "0",
      "region",
      "TS code",
    ]);
  });

  it("labels a fence without a language as text in the empty style", () => {
    const block = parse(renderMarkdown("```\nplain\n```")).querySelector(".code-block")!;
    expect(block.getAttribute("data-lang")).toBe("");
    const label = block.querySelector(".code-block__lang")!;
    expect(label.classList.contains("code-block__lang--empty")).toBe(true);
    expect(label.textContent).toBe("text");
  });

  it("carries a copy button with both icon and label states", () => {
    const button = parse(renderMarkdown("```sh\nls\n```")).querySelector<HTMLButtonElement>(".code-block__copy")!;
    expect(button.type).toBe("button");
    expect(button.hasAttribute("data-copy")).toBe(true);
    expect(button.getAttribute("aria-label")).toBe("Copy code");
    expect([...button.querySelectorAll("[data-copy-icon]")].map((icon) => icon.getAttribute("data-copy-icon"))).toEqual(
      ["idle", "copied"],
    );
    expect([...button.querySelectorAll("svg")].every((icon) => icon.getAttribute("width") === "14")).toBe(true);
    const labels = [...button.querySelectorAll("[data-copy-label]")].map((l) => [
      l.getAttribute("data-copy-label"),
      l.textContent,
    ]);
    expect(labels).toEqual([
      ["idle", "Copy"],
      ["copied", "Copied"],
    ]);
  });
});

describe("renderMarkdown sanitising", () => {
  it.each([
    ["a script element", "Hello <script>window.bad = 1</script> world", "script"],
    ["an event attribute", '<img src="x.png" onerror="window.bad = 1">', "[onerror]"],
    ["a javascript: link", "[click](javascript:alert(1))", 'a[href^="javascript"]'],
    ["a raw javascript: anchor", '<a href="javascript:alert(1)">x</a>', 'a[href^="javascript"]'],
    ["an iframe", '<iframe src="https://example.com"></iframe>', "iframe"],
  ])("removes %s", (_name, source, selector) => {
    const host = parse(renderMarkdown(source));
    expect(host.querySelector(selector)).toBeNull();
  });

  it("keeps ordinary links as written and the code-block data attributes", () => {
    const host = parse(renderMarkdown("[site](https://example.com) and\n\n```js\nx\n```"));
    expect(host.querySelector("a")!.getAttribute("href")).toBe("https://example.com");
    const block = host.querySelector(".code-block")!;
    for (const name of ["data-lang", "data-source", "data-highlight-pending"])
      expect(block.hasAttribute(name)).toBe(true);
  });

  it("renders GitHub-flavoured tables, strikethrough and task lists, without turning single line breaks into breaks", () => {
    const host = parse(renderMarkdown("| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~\n\n- [x] done\n\none\ntwo"));
    expect(host.querySelectorAll("td")).toHaveLength(2);
    expect(host.querySelector("del")!.textContent).toBe("old");
    expect(host.querySelector<HTMLInputElement>('input[type="checkbox"]')!.checked).toBe(true);
    expect(host.querySelector("br")).toBeNull();
  });

  it("renders empty text as empty", () => {
    expect(renderMarkdown("")).toBe("");
  });
});

describe("renderMarkdown task lists", () => {
  const checkboxes = (source: string) =>
    getAllByRole(parse(renderMarkdown(source)), "checkbox").map((box) => [
      box.getAttribute("aria-label"),
      (box as HTMLInputElement).checked,
    ]);

  it.each([
    [
      "a tight list",
      "- [x] Write the tests\n- [ ] Ship it",
      [
        ["Write the tests", true],
        ["Ship it", false],
      ],
    ],
    [
      "a loose list, named by its first paragraph only",
      "1. [ ] Plan\n\n   More about it\n2. [x] Done",
      [
        ["Plan", false],
        ["Done", true],
      ],
    ],
    [
      "inline formatting, code, links and raw markup",
      '- [ ] Fix **the** `parser` in [docs](https://example.com) <b>now</b> & "then"',
      [['Fix the parser in docs now & "then"', false]],
    ],
    [
      "a parent without its nested items' words",
      "- [x] Parent\n  - [ ] Child",
      [
        ["Parent", true],
        ["Child", false],
      ],
    ],
  ])("names each checkbox by its item's words: %s", (_case, source, expected) => {
    expect(checkboxes(source)).toEqual(expected);
  });

  it("tells assistive technology the checkboxes only display, and lets none be ticked", () => {
    const host = parse(renderMarkdown("- [ ] Read only"));
    const box = host.querySelector<HTMLInputElement>('input[type="checkbox"]')!;
    expect([box.disabled, box.getAttribute("aria-readonly")]).toEqual([true, "true"]);
    box.click();
    expect(box.checked).toBe(false);
  });
});

describe("renderInlineMarkdown", () => {
  it("turns code spans into copy chips only when asked", () => {
    const chip = parse(renderInlineMarkdown("Run `npm <test>` now", { copyableCode: true })).querySelector(
      ".manual-test-chip",
    )!;
    expect(chip.tagName).toBe("BUTTON");
    expect(chip.getAttribute("data-source")).toBe("npm <test>");
    expect(chip.getAttribute("aria-label")).toBe("Copy npm <test>");
    expect(chip.querySelector(".manual-test-chip__code")!.textContent).toBe("npm <test>");

    const plain = parse(renderInlineMarkdown("Run `npm test` **now**"));
    expect(plain.querySelector(".manual-test-chip")).toBeNull();
    expect(plain.querySelector("code")!.textContent).toBe("npm test");
    expect(plain.querySelector("strong")).not.toBeNull();
    expect(plain.querySelector("p")).toBeNull();
  });

  it("is sanitised", () => {
    expect(
      parse(renderInlineMarkdown('x <img src=a onerror="bad()"> <script>bad()</script>')).querySelector(
        "[onerror], script",
      ),
    ).toBeNull();
  });
});

describe("markdownSummary", () => {
  it.each([
    ["first paragraph only", "One\ntwo\n\nThree", "One two"],
    ["headings before it skipped", "# Title\n## Sub\n\nBody line\nmore", "Body line more"],
    ["stops at a heading after it", "Body\n# Next\nlater", "Body"],
    ["lines trimmed and joined by one blank", "  a  \n   b", "a b"],
    ["only headings", "# A\n## B", ""],
    ["empty", "", ""],
    ["windows line ends", "# T\r\n\r\nx\r\ny\r\n\r\nz", "x y"],
  ])("%s", (_name, source, summary) => {
    expect(markdownSummary(source)).toBe(summary);
  });
});
