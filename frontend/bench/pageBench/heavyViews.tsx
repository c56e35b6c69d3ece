// The heavy list views for the page bench: the backlog with hundreds of items still grooming
// (shown, idle, scrolled, searched, a far row opened, shown again as a tab switch does), the
// findings list and the memory entries table with their hundreds of rows; and the tab host
// switching between the backlog and memory tabs, as a builder going back and forth does.
import type { Root } from "react-dom/client";
import { BacklogView } from "../../src/backlog/BacklogView";
import { MemoryEntryTable } from "../../src/memory/MemoryEntryTable";
import type { MemoryEntry } from "../../src/models/memoryModel";
import { FindingsCard } from "../../src/reviews/findings/FindingsCard";
import type { Finding } from "../../src/models/reviewModel";
import { BACKLOG_TAB_ID, MEMORY_TAB_ID, useAppStore } from "../../src/stores/appStore";
import { useBacklogStore, type BacklogItem } from "../../src/stores/backlogStore";
import { useMemoryStore } from "../../src/stores/memoryStore";
import { useTaskStore } from "../../src/stores/taskStore";
import { taskSummary } from "../../src/sidebar/testTasks";
import type { FakeShell } from "../../src/test/fakeShell";
import { MainArea } from "../../src/workspace/MainArea";
import { nextFrame, painted, percentile, summary, timed, typeInto, watched } from "./measure";

const EPICS = ["Sync", "Onboarding", "Reviews", "Terminal", "Memory"];
const TYPES = ["feature", "bug", "chore", "refactor"];
const SIZES = ["xs", "s", "m", "l", "xl"];
const at = (minutesAgo: number) => new Date(Date.now() - minutesAgo * 60_000).toISOString();

/** `count` items as a long capture session leaves them: every one still waiting for its groomer but the first few. */
function backlogItems(count: number): Record<string, BacklogItem> {
  const items: Record<string, BacklogItem> = {};
  for (let i = 1; i <= count; i++) {
    const id = `bli-bench-item-${i}`;
    items[id] = {
      id,
      title: `Bench idea number ${i} about the long backlog`,
      rawText: `Rough idea ${i}: keep the long backlog quick to open and to search.`,
      type: TYPES[i % TYPES.length],
      epic: EPICS[i % EPICS.length],
      module: `module-${i % 7}`,
      size: SIZES[i % SIZES.length],
      labels: ["perf", `area-${i % 4}`],
      groomingStatus: i <= 3 ? "completed" : "pending",
      createdAt: at(i),
    };
  }
  return items;
}

function findings(count: number): Finding[] {
  const severities = ["critical", "high", "medium", "low"] as const;
  return Array.from(
    { length: count },
    (_, i): Finding => ({
      id: `finding-${i + 1}`,
      reviewId: "review-bench",
      lens: ["security", "performance", "refactor"][i % 3]!,
      severity: severities[i % severities.length]!,
      confidence: "high",
      locator: {
        file: `src/module_${i % 40}/file_${i}.cpp`,
        line: 10 + i,
        excerpt: "for (auto& line : read_all(path))",
      },
      assertion: `Finding ${i + 1}: the loop re-reads the whole file on every call`,
      rationale: "Each call reads the file again, which grows with the project.",
      status: "open",
      lastSeenAt: at(i),
      history: [],
    }),
  );
}

function memoryEntries(count: number): MemoryEntry[] {
  return Array.from(
    { length: count },
    (_, i): MemoryEntry => ({
      id: `mem-${i + 1}`,
      file: "conventions.md",
      category: "conventions",
      categoryLabel: "Conventions",
      summary: `Entry ${i + 1}: commit messages say what changed in the product's words`,
      content: "Commit messages say what changed.",
      importance: (i % 100) / 100,
      sourceTaskId: `task-${i % 30}`,
      createdAt: at(i * 10),
      updatedAt: at(i * 5),
      lastUsedAt: i % 3 === 0 ? null : at(i),
      useCount: i % 17,
      archived: false,
      helpfulCount: i % 4,
      noiseCount: i % 2,
      misleadingCount: 0,
    }),
  );
}

const nodesIn = (selector: string) => document.querySelector(selector)?.querySelectorAll("*").length ?? 0;
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Scrolls `area` down by `step` pixels a frame to its end (or `frames` frames). */
async function scrollThrough(area: HTMLElement, step: number, frames = 150) {
  for (let n = 0; n < frames && area.scrollTop + area.clientHeight < area.scrollHeight; n++) {
    area.scrollTop += step;
    await nextFrame();
  }
}

/** The median of `runs` times of `show` after the view was taken away, as a tab switch away and back does. */
async function switchBack(root: Root, name: string, show: () => void, runs = 5): Promise<number> {
  const times: number[] = [];
  for (let run = 0; run < runs; run++) {
    root.render(<></>);
    await painted();
    times.push(await timed(name, show));
  }
  return percentile(times, 0.5);
}

async function backlog(root: Root, count: number) {
  localStorage.clear();
  useTaskStore.setState({ tasks: {}, hasLoadedOnce: true });
  useBacklogStore.setState({ items: backlogItems(count), selectedItemId: null });
  const show = () =>
    root.render(
      <div style={{ height: 900, width: 1400, display: "flex" }}>
        <BacklogView />
      </div>,
    );
  const figures: Record<string, unknown> = {};
  const load = await watched(async () => {
    figures.shownMs = await timed("backlogShown", show);
  });
  figures.load = summary(load);
  figures.nodes = nodesIn("[data-testid=backlog-view]");
  figures.rowsInPage = document.querySelectorAll("[data-testid=backlog-view] [data-item-id]").length;
  figures.idle = summary(await watched(() => wait(3000)));
  const table = document.querySelector<HTMLElement>("[role=table][aria-label='Backlog items']")!;
  figures.scroll = summary(await watched(() => scrollThrough(table, 120)));
  table.scrollTop = 0;
  await painted();
  const search = await watched(async () => {
    figures.firstSearchKeyMs = await timed("backlogFirstKey", () =>
      typeInto('input[aria-label="Search backlog"]', "n"),
    );
    figures.farSearchMs = await timed("backlogFarSearch", () =>
      typeInto('input[aria-label="Search backlog"]', `number ${count - 13} `),
    );
    figures.farRowFound = document.querySelector(`[data-item-id="bli-bench-item-${count - 13}"]`) !== null;
    figures.clearSearchMs = await timed("backlogClearSearch", () => typeInto('input[aria-label="Search backlog"]', ""));
  });
  figures.search = summary(search);
  figures.switchBackMs = await switchBack(root, "backlogSwitch", show);
  root.render(<></>);
  await painted();
  useBacklogStore.setState({ items: {}, selectedItemId: null });
  return figures;
}

async function findingsList(root: Root, count: number) {
  const shown = findings(count);
  const show = () =>
    root.render(
      <div data-testid="findings-area" style={{ height: 900, width: 1000, overflowY: "auto" }}>
        <FindingsCard findings={shown} onViewCode={() => {}} onTriage={() => {}} />
      </div>,
    );
  const figures: Record<string, unknown> = {};
  figures.load = summary(await watched(async () => (figures.shownMs = await timed("findingsShown", show))));
  figures.nodes = nodesIn("[data-testid=findings-area]");
  figures.scroll = summary(
    await watched(() => scrollThrough(document.querySelector<HTMLElement>("[data-testid=findings-area]")!, 200)),
  );
  figures.switchBackMs = await switchBack(root, "findingsSwitch", show);
  root.render(<></>);
  await painted();
  return figures;
}

async function memoryTable(root: Root, count: number) {
  const entries = memoryEntries(count);
  const show = () =>
    root.render(
      <div data-testid="memory-area" style={{ height: 900, width: 1200, overflowY: "auto" }}>
        <MemoryEntryTable entries={entries} />
      </div>,
    );
  const figures: Record<string, unknown> = {};
  figures.load = summary(await watched(async () => (figures.shownMs = await timed("memoryShown", show))));
  figures.nodes = nodesIn("[data-testid=memory-area]");
  figures.scroll = summary(
    await watched(() => scrollThrough(document.querySelector<HTMLElement>("[data-testid=memory-area]")!, 200)),
  );
  figures.switchBackMs = await switchBack(root, "memorySwitch", show);
  root.render(<></>);
  await painted();
  return figures;
}

/**
 * The backlog (`count` items) and memory (`count` entries) tabs open in the tab host, each
 * shown in turn `runs` times: the median time of a switch to each, the first showing apart.
 */
async function tabSwitches(root: Root, shell: FakeShell, count: number, runs = 5) {
  localStorage.clear();
  const entries = memoryEntries(count);
  for (const command of [
    "get_memory_health",
    "get_recent_memory_reads",
    "get_consolidation_failures",
    "detect_external_edits",
  ])
    shell.on(command, () => null);
  shell.on("list_memory_entries", () => entries);
  // A few completed tasks open the memory view.
  const tasks = Object.fromEntries(
    [1, 2, 3].map((n) => [`done-${n}`, taskSummary(`done-${n}`, { status: "completed" })]),
  );
  useTaskStore.setState({ tasks, hasLoadedOnce: true });
  useBacklogStore.setState({ items: backlogItems(count), selectedItemId: null });
  useAppStore.setState({
    projectPath: "/bench/project",
    openTabs: [
      { id: BACKLOG_TAB_ID, title: "Backlog", type: "backlog" },
      { id: MEMORY_TAB_ID, title: "Memory", type: "memory" },
    ],
    activeTabId: BACKLOG_TAB_ID,
  });
  const memoryShown = () => document.querySelector("[data-testid=memory-view] [data-entry-id]") !== null;
  const show = async (id: string) => {
    useAppStore.setState({ activeTabId: id });
    // The memory view reads its entries on mounting; the switch is done once they are in the page.
    if (id === MEMORY_TAB_ID) while (!memoryShown()) await nextFrame();
  };
  const figures: Record<string, unknown> = {};
  figures.firstBacklogMs = await timed("tabFirstBacklog", () =>
    root.render(
      <div style={{ height: 900, width: 1400, display: "flex", flexDirection: "column" }}>
        <MainArea />
      </div>,
    ),
  );
  figures.firstMemoryMs = await timed("tabFirstMemory", () => show(MEMORY_TAB_ID));
  const toBacklog: number[] = [];
  const toMemory: number[] = [];
  const switching = await watched(async () => {
    for (let run = 0; run < runs; run++) {
      toBacklog.push(await timed("tabToBacklog", () => show(BACKLOG_TAB_ID)));
      toMemory.push(await timed("tabToMemory", () => show(MEMORY_TAB_ID)));
    }
  });
  figures.toBacklogMs = percentile(toBacklog, 0.5);
  figures.toMemoryMs = percentile(toMemory, 0.5);
  figures.switching = summary(switching);
  figures.nodesInArea = nodesIn("[data-testid=main-area]");
  root.render(<></>);
  await painted();
  useAppStore.setState({ openTabs: [], activeTabId: null, projectPath: null });
  useBacklogStore.setState({ items: {}, selectedItemId: null });
  useMemoryStore.getState().reset();
  return figures;
}

export const heavyViewSteps = (root: Root, shell: FakeShell) => ({
  backlog: (count: number) => backlog(root, count),
  findings: (count: number) => findingsList(root, count),
  memory: (count: number) => memoryTable(root, count),
  tabs: (count: number) => tabSwitches(root, shell, count),
});
