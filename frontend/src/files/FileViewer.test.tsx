// The file viewer over the real bridge: reading, telemetry, highlighting, the gutter and word wrap.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { setHighlighterLoader } from "../markdown/highlighter";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { FileViewer } from "./FileViewer";

let shell: FakeShell;
let files: Record<string, unknown>;

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  files = {};
  shell.on("read_file_content", (args) => files[String(args.path)] ?? new CommandFailure("File not found"));
  shell.on("telemetry_track", () => null);
});
afterEach(async () => {
  cleanup();
  await shell.drain();
  setHighlighterLoader(null);
  FakeShell.uninstall();
});

const lineNumbers = () =>
  within(screen.getByLabelText("Line numbers"))
    .queryAllByRole("button")
    .map((b) => b.textContent);
const status = () => [...screen.getByTestId("file-viewer-status").children].map((part) => part.textContent);
const opened = () => shell.sent("telemetry_track").map((p) => p.args);

describe("FileViewer", () => {
  it("reads the file, reports it opened, numbers its lines and colours it", async () => {
    const asked: string[] = [];
    setHighlighterLoader(async () => ({
      getLoadedLanguages: () => ["dockerfile"],
      codeToHtml: (code, { lang }) => {
        asked.push(lang);
        return `<pre class="shiki"><code><span style="color:#f00">${code}</span></code></pre>`;
      },
    }));
    files["deploy/Dockerfile"] = "FROM alpine\nRUN echo hi";
    render(<FileViewer filePath="deploy/Dockerfile" />);
    const viewer = screen.getByTestId("file-viewer");
    expect(viewer.hasAttribute("data-recording-block")).toBe(true);
    expect(screen.getByText("Loading...")).toBeTruthy();

    await waitFor(() => expect(lineNumbers()).toEqual(["1", "2"]));
    expect(status()).toEqual(["Dockerfile", "2 lines", "23 B"]);
    expect(opened()).toEqual([{ eventName: "file.opened", properties: { file_extension: "" } }]);
    expect(shell.sent("read_file_content").map((p) => p.args)).toEqual([{ path: "deploy/Dockerfile" }]);

    const code = screen.getByTestId("file-viewer-code");
    await waitFor(() => expect(code.querySelector("pre.shiki span[style]")).not.toBeNull());
    expect(code.textContent).toBe("FROM alpine\nRUN echo hi");
    expect(asked).toEqual(["dockerfile"]);
  });

  it.each([
    ["an empty file", "empty.txt", "", ["1"], ["Plain Text", "1 line", "0 B"], "txt"],
    [
      "an unknown extension",
      "notes.unknownext",
      "a\nb\n",
      ["1", "2", "3"],
      ["Plain Text", "3 lines", "4 B"],
      "unknownext",
    ],
    ["a path without a dot", "LICENSE", "é", ["1"], ["Plain Text", "1 line", "2 B"], ""],
  ])("shows %s as plain text without loading the highlighter", async (_name, path, text, numbers, bar, extension) => {
    const load = vi.fn(() => Promise.reject(new Error("not wanted")));
    setHighlighterLoader(load);
    files[path] = text;
    render(<FileViewer filePath={path} />);
    await waitFor(() => expect(lineNumbers()).toEqual(numbers));
    expect(status()).toEqual(bar);
    expect(screen.getByTestId("file-viewer-code").querySelector("pre code")!.textContent).toBe(text);
    expect(opened()).toEqual([{ eventName: "file.opened", properties: { file_extension: extension } }]);
    await act(() => shell.settleBeforeAbsence());
    expect(load).not.toHaveBeenCalled();
  });

  it.each([
    ["a text", "Binary file — cannot display", "Binary file — cannot display"],
    [
      "an error object",
      { message: "File too large to display (exceeds 1 MB limit)" },
      "File too large to display (exceeds 1 MB limit)",
    ],
  ])("shows a read failure given as %s, with no status bar and no telemetry", async (_name, error, shown) => {
    files["big.bin"] = new CommandFailure(error);
    render(<FileViewer filePath="big.bin" />);
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe(shown);
    expect(screen.queryByTestId("file-viewer-status")).toBeNull();
    expect(screen.queryByLabelText("Line numbers")).toBeNull();
    expect(opened()).toEqual([]);
  });

  it("marks a clicked line, clears it on a second click, and toggles word wrap", async () => {
    setHighlighterLoader(() => new Promise(() => {}));
    files["a.ts"] = "one\ntwo\nthree";
    render(<FileViewer filePath="a.ts" />);
    await waitFor(() => expect(lineNumbers()).toHaveLength(3));
    const gutter = screen.getByLabelText("Line numbers");
    const number = (n: string) => within(gutter).getByRole("button", { name: n });
    expect(number("2").tabIndex).toBe(-1);

    fireEvent.click(number("2"));
    const marker = screen.getByTestId("file-viewer-line-marker");
    expect(marker.style.top).toBe("calc(1 * var(--text-code-line-height) * var(--text-code-size))");
    fireEvent.click(number("3"));
    expect(screen.getByTestId("file-viewer-line-marker").style.top).toBe(
      "calc(2 * var(--text-code-line-height) * var(--text-code-size))",
    );
    fireEvent.click(number("3"));
    expect(screen.queryByTestId("file-viewer-line-marker")).toBeNull();

    const toggle = screen.getByRole("button", { name: "Toggle word wrap" });
    expect(toggle.getAttribute("title")).toBe("Word wrap");
    const code = screen.getByTestId("file-viewer-code");
    expect(code.hasAttribute("data-wrap")).toBe(false);
    fireEvent.click(toggle);
    expect(toggle.getAttribute("aria-pressed")).toBe("true");
    expect(code.hasAttribute("data-wrap")).toBe(true);
    fireEvent.click(toggle);
    expect(code.hasAttribute("data-wrap")).toBe(false);
  });

  it("drops a read that arrives after the path changed, and starts the new file unmarked and unwrapped", async () => {
    files["first.txt"] = "first\nfile";
    files["second.txt"] = "second";
    shell.autoReply = false;
    const { rerender } = render(<FileViewer filePath="first.txt" />);
    const [firstRead] = shell.sent("read_file_content");
    rerender(<FileViewer filePath="second.txt" />);
    const [, secondRead] = shell.sent("read_file_content");
    act(() => shell.deliver([{ id: secondRead!.id, ok: true, value: "second" }]));
    // The new file shows before the old read comes back.
    await waitFor(() => expect(screen.getByTestId("file-viewer-code").textContent).toBe("second"));
    act(() => {
      shell.deliver([{ id: firstRead!.id, ok: true, value: "first\nfile" }]);
    });
    await act(() => shell.settleBeforeAbsence());
    expect(lineNumbers()).toEqual(["1"]);
    expect(screen.getByTestId("file-viewer-code").textContent).toBe("second");
  });

  it("copies the path", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    files["src/a.txt"] = "x";
    render(<FileViewer filePath="src/a.txt" />);
    const copy = screen.getByRole("button", { name: "Copy path" });
    expect(copy.getAttribute("title")).toBe("Copy path");
    fireEvent.click(copy);
    expect(writeText).toHaveBeenCalledWith("src/a.txt");
    await act(() => shell.drain());
  });

  it("renders only the first lines of a long file while it has no layout, as in a hidden tab", async () => {
    setHighlighterLoader(() => new Promise(() => {}));
    files["src/long.txt"] = Array.from({ length: 5_000 }, (_, i) => `line ${i}`).join("\n");
    render(<FileViewer filePath="src/long.txt" />);
    await waitFor(() => expect(lineNumbers().length).toBeGreaterThan(0));
    expect(lineNumbers().length).toBeLessThan(100);
    expect(status()[1]).toBe("5000 lines");
  });

  describe("a long file", () => {
    const LINE_PX = 20;
    const VIEW_PX = 400;
    const COUNT = 5_000;
    const long = Array.from({ length: COUNT }, (_, i) => `line ${i} text`);
    const areaOf = (element: Element) => element.closest<HTMLElement>('[data-testid="file-viewer"] > :nth-child(2)');

    // jsdom has no layout: lines get a height, the viewer's scroll area a visible height, and the code moves with its scroll.
    beforeEach(() => {
      vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
        return areaOf(this) === this ? VIEW_PX : 0;
      });
      vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
        const area = areaOf(this);
        const top = this.tagName === "CODE" && area ? -area.scrollTop : 0;
        const height = this.dataset.line !== undefined ? LINE_PX : 0;
        return {
          top,
          bottom: top + height,
          left: 0,
          right: 0,
          width: 0,
          height,
          x: 0,
          y: top,
          toJSON: () => ({}),
        } as DOMRect;
      });
    });
    afterEach(() => vi.restoreAllMocks());

    async function showLong() {
      setHighlighterLoader(() => new Promise(() => {}));
      files["src/long.ts"] = long.join("\n");
      render(<FileViewer filePath="src/long.ts" />);
      await waitFor(() => expect(screen.getByTestId("file-viewer-code").querySelector("[data-line]")).not.toBeNull());
      const area = areaOf(screen.getByTestId("file-viewer-code"))!;
      return area;
    }
    const inPage = () =>
      [...screen.getByTestId("file-viewer-code").querySelectorAll<HTMLElement>("[data-line]")].map((line) =>
        Number(line.dataset.line),
      );
    async function scrollTo(area: HTMLElement, top: number) {
      area.scrollTop = top;
      await act(async () => {
        area.dispatchEvent(new Event("scroll"));
        await new Promise((resolve) => requestAnimationFrame(resolve));
      });
    }
    function copied(): string {
      const setData = vi.fn();
      const event = new Event("copy", { bubbles: true, cancelable: true });
      Object.defineProperty(event, "clipboardData", { value: { setData } });
      document.dispatchEvent(event);
      expect(event.defaultPrevented).toBe(true);
      expect(setData).toHaveBeenCalledTimes(1);
      return setData.mock.calls[0]![1] as string;
    }

    it("renders only the lines near the visible part, its numbers beside them, as it scrolls", async () => {
      const area = await showLong();
      expect(status().slice(0, 2)).toEqual(["Typescript", "5000 lines"]);
      const top = inPage();
      expect(top[0]).toBe(0);
      expect(top.length).toBeLessThan(100);
      expect(lineNumbers()).toEqual(top.map((line) => String(line + 1)));

      await scrollTo(area, 3_000 * LINE_PX);
      const middle = inPage();
      expect(middle).toContain(3_000);
      expect(middle).toContain(3_019);
      expect(middle).not.toContain(0);
      expect(lineNumbers()).toEqual(middle.map((line) => String(line + 1)));
      // The gap before the window stands for exactly the lines it replaces.
      const gap = screen.getByTestId("file-viewer-code").querySelector<HTMLElement>("[data-line-gap-end]")!;
      expect(gap.dataset.lineGapEnd).toBe(String(middle[0]));
      expect(gap.style.height).toBe(`calc(${middle[0]} * var(--text-code-line-height) * var(--text-code-size))`);
    });

    it("copies a selection from the file's own text, with the lines scrolled out of the page, and keeps its start rendered", async () => {
      const area = await showLong();
      const lineText = (index: number) =>
        screen.getByTestId("file-viewer-code").querySelector(`[data-line="${index}"]`)!.firstChild!;
      const selection = document.getSelection()!;
      act(() => selection.setBaseAndExtent(lineText(2), 5, lineText(2), 5));
      act(() => selection.extend(lineText(10), 4));
      await act(async () => document.dispatchEvent(new Event("selectionchange")));
      await scrollTo(area, 4_000 * LINE_PX);
      // The selection's start is far above the window, yet still in the page.
      expect(inPage()).toContain(2);
      act(() => selection.extend(lineText(4_005), 6));
      await act(async () => document.dispatchEvent(new Event("selectionchange")));
      expect(copied()).toBe([long[2]!.slice(5), ...long.slice(3, 4_005), long[4_005]!.slice(0, 6)].join("\n"));

      // A selection of the whole page copies the whole file.
      act(() => selection.selectAllChildren(document.body));
      expect(copied()).toBe(long.join("\n"));
      act(() => selection.removeAllRanges());
    });

    it("colours the file piece by piece, each piece continuing from the state the one before ended in", async () => {
      const states: unknown[] = [];
      setHighlighterLoader(async () => ({
        getLoadedLanguages: () => ["typescript"],
        codeToHtml: () => {
          throw new Error("a long file is never coloured whole");
        },
        codeToTokens: (code: string, options: never) => {
          const { grammarState } = options as { grammarState?: number };
          states.push(grammarState);
          const lines = code.split("\n");
          return {
            tokens: lines.map((line) => [{ content: line, color: "#f00" }]),
            grammarState: (grammarState ?? 0) + lines.length,
          };
        },
      }));
      files["src/long.ts"] = long.join("\n");
      render(<FileViewer filePath="src/long.ts" />);
      await waitFor(() =>
        expect(screen.getByTestId("file-viewer-code").querySelector('[data-line="0"] span[style]')).not.toBeNull(),
      );
      await waitFor(() => expect(states.length).toBeGreaterThan(1));
      // Each piece starts where the text before it ended: its state counts the lines before it.
      await waitFor(() => expect(states.at(-1)).toBeGreaterThan(COUNT / 2), { timeout: 5_000 });
      expect(states[0]).toBeUndefined();
      const code = screen.getByTestId("file-viewer-code");
      expect(code.querySelector('[data-line="0"]')!.textContent).toBe(long[0]);
    });
  });
});
