// The page's heavy moments on their own, for the page bench: the sidebar with a
// thousand tasks (shown, a section expanded, the search cleared, scrolled) and an
// agent terminal taking a burst of output, and the long list views (heavyViews). A stand-in shell answers the bridge.
import type { Terminal } from "@xterm/xterm";
import { useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import "../../src/styles/index.css";
import { installBridge } from "../../src/bridge/bridge";
import { handlePtyOutput } from "../../src/sessions/useSessionHub";
import { FileViewer } from "../../src/files/FileViewer";
import { Sidebar } from "../../src/sidebar/Sidebar";
import { taskSummary } from "../../src/sidebar/testTasks";
import { useTaskStore } from "../../src/stores/taskStore";
import { TerminalView } from "../../src/terminal/TerminalView";
import { usePtySession } from "../../src/sessions/usePtySession";
import type { TaskSummary } from "../../src/tasks/types";
import { FakeShell } from "../../src/test/fakeShell";
import { heavyViewSteps } from "./heavyViews";
import { macrotask, nextFrame, painted, summary, timed, typeInto, watched } from "./measure";

const shell = new FakeShell();
installBridge();
for (const command of ["pty_resize", "pty_write", "list_pty_sessions", "list_tasks", "list_context_readings"])
  shell.on(command, () => null);

function thousandTasks(count: number): Record<string, TaskSummary> {
  const now = Date.now();
  const tasks: Record<string, TaskSummary> = {};
  for (let i = 1; i <= count; i++) {
    const id = `task-${i}`;
    const updatedAt = new Date(now - i * 60_000).toISOString();
    const fields: Partial<TaskSummary> =
      i % 50 === 0
        ? { currentStageStatus: "awaiting_approval", updatedAt }
        : i % 5 === 0
          ? { status: "completed", updatedAt }
          : { updatedAt };
    tasks[id] = taskSummary(id, { title: `Task number ${i} of the big project`, ...fields });
  }
  return tasks;
}

const root = createRoot(document.getElementById("root")!);
const click = (label: string) => document.querySelector<HTMLElement>(`[aria-label="${label}"]`)!.click();
const rowCount = () => document.querySelectorAll("[data-task-id]").length;

const setSearch = (value: string) => typeInto('input[aria-label="Search tasks"]', value);

async function sidebar(count: number) {
  localStorage.clear();
  const figures: Record<string, unknown> = {};
  const load = await watched(async () => {
    figures.shownMs = await timed("shown", () => {
      useTaskStore.setState({ tasks: thousandTasks(count), hasLoadedOnce: true });
      root.render(
        <div style={{ height: 800, width: 260, display: "flex" }}>
          <Sidebar />
        </div>,
      );
    });
  });
  figures.rowsAtStart = rowCount();
  figures.load = summary(load);
  const interact = await watched(async () => {
    figures.expandIdleMs = await timed("expandIdle", () => click("Expand Idle"));
    figures.rowsWithIdleOpen = rowCount();
    figures.expandArchiveMs = await timed("expandArchive", () => click("Expand Archive"));
    figures.searchMs = await timed("search", () => setSearch("number 7"));
    figures.clearSearchMs = await timed("clearSearch", () => setSearch(""));
    // The back end answers each refresh with the whole list, as new objects every time.
    const listed = JSON.stringify(Object.values(useTaskStore.getState().tasks));
    shell.on("list_tasks", () => JSON.parse(listed));
    figures.refreshSameMs = await timed("refreshSame", () => useTaskStore.getState().refresh());
    const changed = listed.replace(
      '"Task number 1000 of the big project"',
      '"Task number 1000 of the big project, renamed"',
    );
    shell.on("list_tasks", () => JSON.parse(changed));
    figures.refreshOneChangedMs = await timed("refreshOneChanged", () => useTaskStore.getState().refresh());
    figures.renamedShown =
      document.querySelector('[data-task-id="task-1000"]')?.textContent?.includes("renamed") ?? false;
  });
  figures.interact = summary(interact);
  const area = [...document.querySelectorAll<HTMLElement>("[data-testid=sidebar] *")].find(
    (element) => getComputedStyle(element).overflowY === "auto",
  )!;
  const scroll = await watched(async () => {
    for (let step = 0; step < 150 && area.scrollTop + area.clientHeight < area.scrollHeight; step++) {
      area.scrollTop += 240;
      await nextFrame();
    }
  });
  figures.scrolledTo = area.scrollTop;
  figures.scroll = summary(scroll);
  root.render(<></>);
  await painted();
  return figures;
}

function TerminalPane({ onReady }: { onReady: (terminal: Terminal) => void }) {
  const [terminal, setTerminal] = useState<Terminal | null>(null);
  const pty = usePtySession("bench-task", terminal);
  useEffect(() => {
    if (terminal) pty.register("bench-session", "implementation");
  }, [terminal]);
  return (
    <div
      style={
        {
          width: 900,
          height: 400,
          ...(new URLSearchParams(location.search).has("hidden") ? { position: "absolute", left: -99999 } : {}),
        } as const
      }
    >
      <TerminalView
        paneId="bench-task"
        onData={() => {}}
        onResize={() => {}}
        onTerminalReady={(widget) => {
          setTerminal(widget);
          onReady(widget);
        }}
      />
    </div>
  );
}

/** About 64 kB of lines with a colour change at every cell, wide characters among them: the heaviest rows to draw. */
function styledChunk(): string {
  const lines: string[] = [];
  for (let i = 0; lines.length * 400 < 64 * 1024; i++) {
    const cells = [...`漢字 ${i} wide ✳ │ `.repeat(4)];
    lines.push(`${cells.map((cell, k) => `\u001b[3${k % 8};4${(k + 3) % 8}m${cell}`).join("")}\u001b[0m\r\n`);
  }
  let binary = "";
  for (const byte of new TextEncoder().encode(lines.join(""))) binary += String.fromCharCode(byte);
  return btoa(binary);
}

/** Whether each row on screen shows its line of the buffer (true where no drawn rows are found). */
function screenShowsBuffer(widget: Terminal): boolean {
  const rows = widget.element?.querySelectorAll(".xterm-rows > div");
  if (!rows || rows.length === 0) return true;
  const buffer = widget.buffer.active;
  for (let y = 0; y < widget.rows && y < rows.length; y++) {
    const line = buffer.getLine(buffer.viewportY + y)?.translateToString(true) ?? "";
    if ((rows[y]!.textContent ?? "").trimEnd() !== line.trimEnd()) return false;
  }
  return true;
}

/**
 * `megabytes` of coloured log lines arriving in 64 kB chunks, one chunk per message as the shell
 * sends them; `styled` sends styled lines (styledChunk) in place of all but the last chunk.
 */
async function terminal(megabytes: number, text: "plain" | "styled" = "plain") {
  const widget = await new Promise<Terminal>((resolve) => root.render(<TerminalPane onReady={resolve} />));
  await painted();
  await painted();
  const lines: string[] = [];
  for (let i = 0; lines.length * 80 < 64 * 1024; i++)
    lines.push(`\u001b[32m${String(i).padStart(6, "0")}\u001b[0m compiling module ${"#".repeat(i % 50)} ok\r\n`);
  const chunkText = lines.join("");
  const chunkCount = Math.ceil((megabytes * 1024 * 1024) / chunkText.length);
  const encoded = btoa(chunkText);
  const body = text === "styled" ? styledChunk() : encoded;
  // The rows each drawing task drew, to tell a long task's frame from the others.
  const draws: { atMs: number; rows: number; ms: number }[] = [];
  const renderer = (
    widget as unknown as { _core?: { _renderService?: { _renderer?: { value?: Record<string, unknown> } } } }
  )._core?._renderService?._renderer?.value;
  const renderRows = renderer?.renderRows as ((from: number, to: number) => void) | undefined;
  if (renderer && renderRows)
    renderer.renderRows = function (from: number, to: number) {
      const began = performance.now();
      renderRows.call(this, from, to);
      const last = draws.at(-1);
      // Runs drawn in one task, one after another, count as one frame's.
      if (last && began - (last.atMs + start + last.ms) < 0.5) {
        last.rows += to - from + 1;
        last.ms = performance.now() - start - last.atMs;
      } else draws.push({ atMs: began - start, rows: to - from + 1, ms: performance.now() - began });
    };
  // Making the bench's own text is no part of the burst: its task ends before the burst's begin.
  await macrotask();
  const start = performance.now();
  const handling: number[] = [];
  const figures = await watched(async () => {
    for (let i = 0; i < chunkCount; i++) {
      const began = performance.now();
      handlePtyOutput("bench-session", i === chunkCount - 1 ? encoded : body);
      handling.push(performance.now() - began);
      await macrotask();
    }
    // Done once the widget has parsed everything it was given.
    for (;;) {
      await painted();
      const parsed = await new Promise<boolean>((resolve) => widget.write("", () => resolve(true)));
      const last =
        widget.buffer.active
          .getLine(widget.buffer.active.baseY + widget.buffer.active.cursorY - 1)
          ?.translateToString(true) ?? "";
      if (parsed && last.includes(lines.at(-1)!.slice(5, 11))) break;
      if (performance.now() - start > 120_000) break;
    }
    // A widget that draws a share of its rows a frame is still drawing: its last frames count too.
    while (!screenShowsBuffer(widget) && performance.now() - start < 120_000) await nextFrame();
  });
  // The burst's span for a trace of it (terminalLongTaskCauses reads its tasks from there).
  performance.measure("step:terminal burst", { start });
  const result = {
    megabytes,
    text,
    chunks: chunkCount,
    // Parsed and drawn.
    shownAllMs: Math.round(performance.now() - start),
    // The page's own handling of each chunk as it arrives (decoding, replay buffers), before the widget's share.
    longestChunkHandlingMs: Math.round(Math.max(...handling)),
    chunkHandlingTotalMs: Math.round(handling.reduce((sum, ms) => sum + ms, 0)),
    ...summary(figures),
    longFrames: figures.longFrames,
    // On the page's clock (performance.now()).
    longTaskSpans: figures.longTaskSpans,
    burstStartMs: start,
    drawnFrames: draws.map(({ atMs, rows, ms }) => [Math.round(atMs), rows, Math.round(ms * 10) / 10]),
  };
  root.render(<></>);
  await painted();
  return result;
}

/** Resolves once `ready` holds, checked each frame; false when `ms` passed first. */
async function until(ready: () => boolean, ms: number): Promise<boolean> {
  const start = performance.now();
  while (!ready()) {
    if (performance.now() - start > ms) return false;
    await nextFrame();
  }
  return true;
}

/** A TypeScript file of `lineCount` lines opened in the file viewer: shown, coloured to its end, scrolled through. */
async function fileViewer(lineCount: number) {
  const lines: string[] = [];
  for (let i = 0; i < lineCount; i++)
    lines.push(i % 10 === 0 ? `/* block ${i}` : i % 10 === 1 ? ` * ends here */` : `let v${i} = f(${i}); // ${i}`);
  const text = lines.join("\n");
  shell.on("read_file_content", () => text);
  shell.on("telemetry_track", () => null);
  const figures: Record<string, unknown> = { lines: lineCount, kilobytes: Math.round(text.length / 1024) };
  // A windowed viewer colours its last line last; a viewer colouring the whole file at once shows its markup.
  const lastLineColoured = () =>
    document.querySelector(`[data-line="${lineCount - 1}"] span[style], [data-testid=file-viewer-code] pre.shiki`) !==
    null;
  const open = await watched(async () => {
    figures.shownMs = await timed("fileShown", async () => {
      root.render(
        <div style={{ height: 800, width: 1000, display: "flex", flexDirection: "column" }}>
          <FileViewer filePath="src/big.ts" />
        </div>,
      );
      await until(() => (document.querySelector("[data-testid=file-viewer-code]")?.textContent ?? "") !== "", 30_000);
    });
  });
  const linesInPage = () => document.querySelectorAll("[aria-label='Line numbers'] button").length;
  figures.linesInPage = linesInPage();
  figures.open = summary(open);
  const area = document.querySelector<HTMLElement>("[data-testid=file-viewer] > div:nth-child(2)")!;
  const scroll = await watched(async () => {
    for (let step = 0; step < 150 && area.scrollTop + area.clientHeight < area.scrollHeight; step++) {
      area.scrollTop += Math.ceil(area.scrollHeight / 100);
      await nextFrame();
    }
  });
  figures.scroll = summary(scroll);
  figures.linesInPageAtEnd = linesInPage();
  // The colouring goes on in the background while the builder reads; its pieces must stay short too.
  const colouring = await watched(async () => {
    const start = performance.now();
    figures.colouredToEnd = await until(lastLineColoured, 120_000);
    figures.colouredToEndMs = Math.round(performance.now() - start);
  });
  figures.colouring = summary(colouring);
  root.render(<></>);
  await painted();
  return figures;
}

/** The sidebar left on screen with Idle open and scrolled `scrollTop` down, for a look at the rows. */
async function showSidebar(count: number, scrollTop: number) {
  localStorage.clear();
  useTaskStore.setState({ tasks: thousandTasks(count), hasLoadedOnce: true });
  root.render(
    <div style={{ height: 800, width: 260, display: "flex" }}>
      <Sidebar />
    </div>,
  );
  await painted();
  click("Expand Idle");
  await painted();
  const area = [...document.querySelectorAll<HTMLElement>("[data-testid=sidebar] *")].find(
    (element) => getComputedStyle(element).overflowY === "auto",
  )!;
  area.scrollTop = scrollTop;
  await painted();
  await painted();
  return rowCount();
}

Object.assign(window, { __pageBench: { sidebar, terminal, showSidebar, fileViewer, ...heavyViewSteps(root, shell) } });
document.body.dataset.benchReady = "true";

// The window bench's WebKit cannot call into the page: the page runs its terminal step
// itself, drawn as the real window draws it with no GPU (or with the WebGL renderer on
// software GL when asked), and prints the figures.
const asked = new URLSearchParams(location.search);
if (asked.get("auto") === "terminal") {
  (window as { __KORVANE_WEBVIEW_GPU__?: boolean }).__KORVANE_WEBVIEW_GPU__ = asked.has("webgl");
  void terminal(Number(asked.get("megabytes") ?? 20), asked.get("text") === "styled" ? "styled" : "plain").then(
    (figures) => console.log(`bench-result ${JSON.stringify(figures)}`),
  );
}
