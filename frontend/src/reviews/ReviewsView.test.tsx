// The Reviews view against a stand-in shell: its loads and their failures, the health strip, the
// coverage matrix and its cell drawer, the findings card and rows, the triage dialog and the code peek.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useReviewsStore } from "../stores/reviewsStore";
import { useToastStore } from "../stores/toastStore";
import { CommandFailure, FakeShell, type Posted } from "../test/fakeShell";
import { FindingRow } from "./FindingRow";
import { IN_FLIGHT_RELOAD_MS, ReviewsView } from "./ReviewsView";
import type { Area, CoverageCell, Finding, FindingStatus, Review, Taxonomy, TriageAction } from "../models/reviewModel";

const DAY = 86_400_000;
const ago = (days: number) => new Date(Date.now() - days * DAY).toISOString();
const LENSES = ["security", "performance", "architecture", "refactor"];

const area = (key: string, name: string, paths: string[], fields: Partial<Area> = {}): Area => ({
  key,
  name,
  paths,
  status: "active",
  ...fields,
});

let nextId = 0;
const finding = (fields: Partial<Finding> = {}, file = "src/api/auth.ts"): Finding => ({
  id: `f-${++nextId}`,
  reviewId: "run-1",
  lens: "security",
  severity: "high",
  confidence: "medium",
  locator: { file, line: 3, excerpt: "const token = read();" },
  assertion: `Claim number ${nextId}`,
  rationale: "Tokens leak into **logs**.",
  status: "open",
  lastSeenAt: ago(1),
  history: [],
  ...fields,
});

const run = (id: string, fields: Partial<Review> = {}): Review => ({
  id,
  scope: { kind: "cell", lens: "security", area: "api" },
  lenses: ["security"],
  trigger: "manual",
  status: "completed",
  createdAt: ago(3),
  completedAt: ago(2),
  ...fields,
});

/** Lets the view's reload timer run for `ms` and the loads it starts settle. */
const tick = async (ms: number) => {
  act(() => void vi.advanceTimersByTime(ms));
  await shell.quiet();
};

interface Records {
  taxonomy: Taxonomy;
  cells: CoverageCell[];
  reviews: Review[];
  findings: Finding[];
  curator: string;
}

let shell: FakeShell;
let records: Records;

const apiArea = area("api", "API", ["src/api", "src/auth"]);
const mapped = (): Taxonomy => ({
  lenses: LENSES,
  areas: [apiArea, area("docs", "Docs", ["docs"], { excludedLenses: ["performance", "refactor"] })],
});
const args = (command: string) => shell.sent(command).map((posted) => posted.args);
const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.variant, toast.message]);
const cellButton = (key: string) => document.querySelector<HTMLElement>(`button[data-cell="${key}"]`)!;
const region = (name: string) => screen.getByRole("region", { name });

/** What the ledger does with a triage move: the status and one more history entry. */
function move(id: unknown, to: FindingStatus, reason: unknown): Finding {
  const found = records.findings.find((candidate) => candidate.id === id)!;
  const moved = {
    ...found,
    status: to,
    history: [
      ...found.history,
      { at: new Date().toISOString(), from: found.status, to, reason: reason as string, actor: "builder" },
    ],
  };
  records.findings = records.findings.map((candidate) => (candidate.id === id ? moved : candidate));
  return moved;
}

async function showView() {
  render(<ReviewsView />);
  await waitFor(() => expect(useReviewsStore.getState().loadedOnce).toBe(true));
  await shell.quiet();
}

/**
 * From now on the shell answers nothing by itself; `answer` answers the held calls posted from the
 * marks `from` to `to` for which `which` holds, from the records as they stand at that moment.
 */
function holdCalls() {
  shell.autoReply = false;
  const answered = new Set<number>();
  const start = shell.posted.length;
  return {
    mark: () => shell.posted.length,
    async answer(which: (posted: Posted) => boolean = () => true, from = start, to = Number.POSITIVE_INFINITY) {
      const due = shell.posted.slice(from, to).filter((posted) => !answered.has(posted.id) && which(posted));
      for (const posted of due) answered.add(posted.id);
      act(() => shell.deliver(due.map((posted) => ({ id: posted.id, ...shell.answer(posted.cmd, posted.args) }))));
      await shell.quiet();
    },
  };
}

const only =
  (...commands: string[]) =>
  (posted: Posted) =>
    commands.includes(posted.cmd);
const refresh = () => fireEvent.click(screen.getByRole("button", { name: "Refresh reviews" }));

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  records = { taxonomy: mapped(), cells: [], reviews: [], findings: [], curator: "completed" };
  shell
    .on("get_review_taxonomy", () => records.taxonomy)
    .on("get_coverage_cells", () => records.cells)
    .on("list_reviews", () => records.reviews)
    .on("list_findings", () => records.findings)
    .on("get_curator_status", () => ({ status: records.curator }))
    .on("dismiss_finding", (a) => move(a.id, "dismissed", a.reason))
    .on("mark_finding_wont_fix", (a) => move(a.id, "wont_fix", a.reason))
    .on("transition_finding", (a) => move(a.id, a.to as FindingStatus, a.reason));
});

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await shell.drain();
  useReviewsStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  FakeShell.uninstall();
});

describe("loading", () => {
  it("shows the skeleton until the first load lands, calling every listing with no filter", async () => {
    shell.autoReply = false;
    render(<ReviewsView />);
    // Nothing is read before the curator's events are heard, or one could slip between the two.
    await waitFor(() => expect(shell.sent("plugin:event|listen")).toHaveLength(1));
    await act(() => shell.settleBeforeAbsence());
    expect(shell.sent("get_curator_status")).toHaveLength(0);
    expect(screen.getByTestId("reviews-skeleton")).toBeTruthy();
    const [listen] = shell.sent("plugin:event|listen");
    shell.deliver([{ id: listen.id, ...shell.answer(listen.cmd, listen.args) }]);
    await waitFor(() => expect(shell.sent("get_curator_status")).toHaveLength(1));
    expect(screen.getByTestId("reviews-skeleton")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Refresh reviews" })).toHaveProperty("disabled", true);
    for (const posted of shell.posted.filter((candidate) => candidate !== listen))
      shell.deliver([{ id: posted.id, ...shell.answer(posted.cmd, posted.args) }]);
    await waitFor(() => expect(screen.queryByTestId("reviews-skeleton")).toBeNull());
    expect(args("list_findings")).toEqual([{ status: null, lens: null, pathPrefix: null }]);
    expect(screen.getByRole("table", { name: "Open review findings by area and lens" })).toBeTruthy();
  });

  it("after a failed first load shows only the error band and the runs, and Retry brings the view", async () => {
    shell.on(
      "get_review_taxonomy",
      () => new CommandFailure("taxonomy.json is corrupt or not valid taxonomy JSON: oops"),
    );
    await showView();
    expect(
      within(screen.getByRole("alert")).getByText("taxonomy.json is corrupt or not valid taxonomy JSON: oops"),
    ).toBeTruthy();
    expect(screen.queryByRole("region", { name: "Review health summary" })).toBeNull();
    expect(screen.queryByRole("region", { name: "Coverage matrix" })).toBeNull();
    expect(screen.queryByRole("radiogroup", { name: "Reviews detail" })).toBeNull();

    shell.on("get_review_taxonomy", () => records.taxonomy);
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await screen.findByRole("region", { name: "Coverage matrix" });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("keeps what it showed when a reload fails", async () => {
    records.findings = [finding()];
    await showView();
    shell.on("list_findings", () => new CommandFailure("findings.jsonl unreadable"));
    fireEvent.click(screen.getByRole("button", { name: "Refresh reviews" }));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toContain("findings.jsonl unreadable"));
    expect(cellButton("security::api").getAttribute("data-cell-state")).toBe("severity");
  });

  it("reads a failed curator status as no status without failing the load", async () => {
    records.taxonomy = { lenses: LENSES, areas: [] };
    shell.on("get_curator_status", () => new CommandFailure("status.json unreadable"));
    await showView();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByTestId("matrix-empty")).toBeTruthy();
  });

  it("names the review records no run or finding could be read from, and loads without them when they cannot be had", async () => {
    shell.on("get_review_set_aside_lines", () => [
      { file: "reviews/findings.jsonl", line: 3, text: '{"id": "torn' },
      { file: "reviews/findings.jsonl.unparsed", line: 1, text: "not a finding" },
    ]);
    await showView();
    const card = screen.getByTestId("set-aside-lines-card");
    expect(within(card).getByText("2 lines of the review records could not be read")).toBeTruthy();
    expect(within(card).getByText(".korvane/reviews/findings.jsonl:3")).toBeTruthy();
    expect(within(card).getByText('{"id": "torn')).toBeTruthy();
    expect(within(card).getByText(".korvane/reviews/findings.jsonl.unparsed:1")).toBeTruthy();

    shell.on("get_review_set_aside_lines", () => new CommandFailure("findings.jsonl.unparsed unreadable"));
    refresh();
    await waitFor(() => expect(screen.queryByTestId("set-aside-lines-card")).toBeNull());
    expect(screen.queryByRole("alert")).toBeNull();
    expect(region("Coverage matrix")).toBeTruthy();
  });

  it("follows the curator's events, reloading once a run has ended", async () => {
    records.taxonomy = { lenses: LENSES, areas: [] };
    await showView();
    await shell.listening("korvane:curator-status-changed");
    const loads = () => shell.sent("get_review_taxonomy").length;
    const before = loads();
    act(() => {
      shell.emit("korvane:curator-status-changed", { status: "running" });
    });
    await waitFor(() => {
      expect(screen.getByTestId("matrix-curating")).toBeTruthy();
      expect(loads()).toBe(before);
    });

    records.taxonomy = mapped();
    records.curator = "completed";
    act(() => shell.emit("korvane:curator-status-changed", { status: "completed" }));
    await waitFor(() => expect(loads()).toBe(before + 1));
    expect(await screen.findByRole("table", { name: "Open review findings by area and lens" })).toBeTruthy();
  });

  it("reloads every few seconds while a run is pending or running, and stops after", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    records.reviews = [run("r-1", { status: "running", completedAt: null })];
    await showView();
    const loads = () => shell.sent("list_reviews").length;
    expect(loads()).toBe(1);
    await tick(IN_FLIGHT_RELOAD_MS);
    expect(loads()).toBe(2);
    records.reviews = [run("r-1")];
    await tick(IN_FLIGHT_RELOAD_MS);
    expect(loads()).toBe(3);
    await tick(IN_FLIGHT_RELOAD_MS * 3);
    expect(loads()).toBe(3);
  });
});

describe("waiting for a summary", () => {
  it("reloads after a run completed until its summariser's report lands", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const justNow = new Date(Date.now() - 60_000).toISOString();
    records.reviews = [
      run("r-1", {
        completedAt: justNow,
        report: { summary: "korvane's own words", generatedAt: justNow, source: "fallback" },
      }),
    ];
    await showView();
    const loads = () => shell.sent("list_reviews").length;
    await tick(IN_FLIGHT_RELOAD_MS);
    expect(loads()).toBe(2);
    records.reviews = [
      run("r-1", {
        completedAt: justNow,
        report: { summary: "The agent's words", generatedAt: justNow, source: "agent" },
      }),
    ];
    await tick(IN_FLIGHT_RELOAD_MS);
    expect(loads()).toBe(3);
    await tick(IN_FLIGHT_RELOAD_MS * 3);
    expect(loads()).toBe(3);
  });
});

describe("overlapping answers", () => {
  const curatorIs = (status: string | null) => expect(useReviewsStore.getState().curatorStatus).toBe(status);

  it("drops every answer of a load still on its way when the view is reset", async () => {
    records.findings = [finding()];
    await showView();
    const held = holdCalls();
    refresh();
    act(() => useReviewsStore.getState().reset());
    await held.answer();
    expect(useReviewsStore.getState()).toMatchObject({
      taxonomy: null,
      findings: [],
      loadedOnce: false,
      loading: false,
    });
  });

  it("lets the newest answer stand, and stays busy until the newest load has landed", async () => {
    await showView();
    const held = holdCalls();
    const older = held.mark();
    refresh();
    const newer = held.mark();
    act(() => void useReviewsStore.getState().load());
    const busy = () => (screen.getByRole("button", { name: "Refresh reviews" }) as HTMLButtonElement).disabled;

    // The older load answers first: it lands, and the view waits for the newer one.
    records.findings = [finding({ assertion: "Older" })];
    await held.answer(undefined, older, newer);
    expect(useReviewsStore.getState().findings.map((found) => found.assertion)).toEqual(["Older"]);
    expect(busy()).toBe(true);
    records.findings = [finding({ assertion: "Newer" })];
    await held.answer(undefined, newer);
    expect(useReviewsStore.getState().findings.map((found) => found.assertion)).toEqual(["Newer"]);
    expect(busy()).toBe(false);

    // The newer load answers first: the older one, landing after it, changes nothing.
    const second = held.mark();
    refresh();
    const third = held.mark();
    act(() => void useReviewsStore.getState().load());
    records.findings = [finding({ assertion: "Newest" })];
    await held.answer(undefined, third);
    records.findings = [finding({ assertion: "Stale" })];
    await held.answer(undefined, second);
    expect(useReviewsStore.getState().findings.map((found) => found.assertion)).toEqual(["Newest"]);
    expect(busy()).toBe(false);
  });

  it("starts no reload while one is still running, however slow the back end", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    records.reviews = [run("r-1", { status: "running", completedAt: null })];
    await showView();
    const held = holdCalls();
    const loads = () => shell.sent("list_reviews").length;
    for (let round = 0; round < 3; round++) await tick(IN_FLIGHT_RELOAD_MS);
    expect(loads()).toBe(2);
    records.findings = [finding({ assertion: "Landed" })];
    await held.answer();
    expect(useReviewsStore.getState().findings.map((found) => found.assertion)).toEqual(["Landed"]);
    expect(screen.getByRole("button", { name: "Refresh reviews" })).toHaveProperty("disabled", false);
  });

  it("keeps a triage that lands while a load which read the findings before it is on its way", async () => {
    records.findings = [finding()];
    await showView();
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Reviews detail" })).getByRole("radio", { name: "Findings" }),
    );
    const held = holdCalls();
    refresh();
    await held.answer(only("list_findings"));

    fireEvent.click(within(region("Findings")).getByRole("button", { name: "Dismiss" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Reason" }), { target: { value: "Test fixture" } });
    fireEvent.click(
      within(screen.getByRole("dialog", { name: "Dismiss finding" })).getByRole("button", { name: "Dismiss finding" }),
    );
    await held.answer(only("dismiss_finding"));
    expect(screen.queryByRole("dialog", { name: "Dismiss finding" })).toBeNull();

    await held.answer();
    expect(useReviewsStore.getState().findings.map((found) => found.status)).toEqual(["dismissed"]);
    expect(within(region("Findings")).getByText("Nothing open")).toBeTruthy();
    expect(shell.sent("list_findings")).toHaveLength(2);

    // A load that starts after the triage reads the ledger as it now stands.
    records.findings = records.findings.map((found) => ({ ...found, status: "shipped" }));
    refresh();
    await held.answer();
    expect(useReviewsStore.getState().findings.map((found) => found.status)).toEqual(["shipped"]);
  });

  it("keeps a curator status that arrived after a load had read the old one", async () => {
    records.taxonomy = { lenses: LENSES, areas: [] };
    await showView();
    await shell.listening("korvane:curator-status-changed");
    const held = holdCalls();
    refresh();
    await held.answer(only("get_curator_status"));
    act(() => shell.emit("korvane:curator-status-changed", { status: "running" }));
    await shell.quiet();
    curatorIs("running");
    await held.answer();
    curatorIs("running");
    expect(screen.getByTestId("matrix-curating")).toBeTruthy();
  });
});

describe("health strip", () => {
  const tileLine = (label: string) =>
    within(region("Review health summary")).getByText(label).parentElement!.textContent;

  it("says what is missing before the map is built", async () => {
    records.taxonomy = { lenses: LENSES, areas: [area("old", "Old", ["src"], { status: "retired" })] };
    await showView();
    expect(tileLine("Open findings")).toBe("Open findings0no reviews run yet");
    expect(tileLine("Needs attention")).toBe("Needs attention—nothing critical or high open");
    expect(tileLine("Coverage")).toBe("Coverage—map not built yet");
    expect(tileLine("Blind spots")).toBe("Blind spots—map not built yet");
    expect(tileLine("Going stale")).toBe("Going stale0nothing to age yet");
  });

  it("counts open risk, coverage and staleness over the map", async () => {
    records.cells = [
      { lens: "security", area: "api", lastReviewedAt: ago(40) },
      { lens: "security", area: "docs", lastReviewedAt: ago(2) },
    ];
    records.findings = [
      finding({ severity: "critical" }),
      finding({ severity: "high" }, "src/auth/session.ts"),
      finding({ severity: "medium", lens: "accessibility" }),
      finding({ severity: "critical", status: "dismissed" }),
    ];
    await showView();
    expect(tileLine("Open findings")).toBe("Open findings3across 1 of 2 areas · 1 outside mapped areas");
    expect(tileLine("Needs attention")).toBe("Needs attention1 crit1 highcritical & high, still open");
    expect(tileLine("Coverage")).toBe("Coverage33%2 of 6 cells reviewed");
    expect(tileLine("Blind spots")).toBe("Blind spots4cells never reviewed");
    expect(tileLine("Going stale")).toBe("Going stale1past the 30-day mark");
  });
});

describe("coverage matrix", () => {
  it.each([
    ["running", "matrix-curating", "Mapping the codebase"],
    ["failed", "matrix-curator-failed", "The review map could not be built"],
    ["completed", "matrix-empty", "The review map has not been built yet"],
    ["not_started", "matrix-empty", "The review map has not been built yet"],
  ])("without an active area and a curator %s shows %s", async (status, testId, title) => {
    records.taxonomy = { lenses: LENSES, areas: [] };
    records.curator = status;
    await showView();
    const empty = screen.getByTestId(testId);
    expect(within(empty).getByText(title)).toBeTruthy();
    for (const label of ["Security", "Performance", "Architecture", "Refactor"])
      expect(within(empty).getByText(label)).toBeTruthy();
    expect(within(region("Coverage matrix")).getByText("4 lenses · 0 areas mapped")).toBeTruthy();
  });

  it("shows the grid while the curator re-maps a built map", async () => {
    records.taxonomy = { lenses: ["security"], areas: [apiArea] };
    records.curator = "running";
    await showView();
    expect(screen.getByRole("table", { name: "Open review findings by area and lens" })).toBeTruthy();
    expect(within(region("Coverage matrix")).getByText("1 lens · 1 area mapped · re-mapping")).toBeTruthy();
  });

  it("gives an area with every lens excluded a row of inert n/a cells", async () => {
    records.taxonomy = { lenses: LENSES, areas: [area("vendor", "Vendored", ["vendor"], { excludedLenses: LENSES })] };
    records.findings = [finding({}, "vendor/lib.js")];
    await showView();
    const row = screen.getByRole("rowheader", { name: /Vendored/ }).parentElement!;
    expect(within(row).getByText("· 0/0 covered")).toBeTruthy();
    const cells = [...row.querySelectorAll("[data-cell]")];
    expect(
      cells.map((cell) => [cell.tagName, cell.getAttribute("data-cell-state"), cell.getAttribute("aria-label")]),
    ).toEqual(
      LENSES.map((lens) => [
        "DIV",
        "not-applicable",
        `Vendored, ${lens[0].toUpperCase()}${lens.slice(1)}: not applicable`,
      ]),
    );
    expect(within(region("Review health summary")).getByText("Blind spots").parentElement!.textContent).toContain("—");
  });

  it("names each cell's state, age and staleness, and shows the row's roll-up", async () => {
    records.cells = [
      { lens: "security", area: "api", lastReviewedAt: ago(45) },
      { lens: "performance", area: "api", lastReviewedAt: ago(3) },
      { lens: "architecture", area: "api", lastReviewedAt: null },
    ];
    records.findings = [
      finding({ severity: "high" }, "src/auth/x.ts"),
      ...Array.from({ length: 7 }, () => finding({ severity: "medium" })),
      finding({ severity: "critical", lens: "architecture", status: "wont_fix" }),
      finding({ severity: "low", lens: "architecture" }),
    ];
    records.reviews = [
      run("a"),
      run("b"),
      run("c", { scope: { kind: "paths", paths: ["src"] } }),
      run("d", { status: "failed" }),
    ];
    await showView();
    expect(cellButton("security::api").getAttribute("aria-label")).toBe(
      "API, Security: 8 open findings, worst severity High, reviewed 45d ago (stale)",
    );
    expect(cellButton("security::api").getAttribute("data-stale")).toBe("true");
    expect(cellButton("performance::api").getAttribute("aria-label")).toBe(
      "API, Performance: clear, no open findings, reviewed 3d ago",
    );
    expect(cellButton("architecture::api").getAttribute("aria-label")).toBe(
      "API, Architecture: 1 open finding, worst severity Low (stale)",
    );
    expect(cellButton("architecture::api").getAttribute("data-stale")).toBe("true");
    expect(cellButton("refactor::api").getAttribute("aria-label")).toBe("API, Refactor: never reviewed");

    const face = cellButton("security::api").nextElementSibling as HTMLElement;
    expect(face.querySelectorAll('[data-tone="warning"]')).toHaveLength(5);
    expect(face.querySelectorAll('[data-tone="error"]')).toHaveLength(1);
    expect(within(face).getByText("2 reviews")).toBeTruthy();
    expect(within(cellButton("architecture::api").nextElementSibling as HTMLElement).getByText("—")).toBeTruthy();

    const row = screen.getByRole("rowheader", { name: /API/ });
    expect(within(row).getByText("src/api +1")).toBeTruthy();
    expect(within(row).getByText("9 open")).toBeTruthy();
    expect(within(row).getByText("· 3/4 covered")).toBeTruthy();
  });

  it("leaves a finding of an unknown lens out of every cell", async () => {
    records.findings = [finding({ lens: "accessibility" })];
    await showView();
    expect(document.querySelectorAll('[data-cell-state="severity"]')).toHaveLength(0);
    expect(within(screen.getByRole("rowheader", { name: /API/ })).getByText("0 open")).toBeTruthy();
  });
});

describe("cell drawer", () => {
  const openDrawer = async (key = "security::api") => {
    fireEvent.click(cellButton(key));
    return screen.findByRole("dialog", { name: "API by Security detail" });
  };

  it("groups the cell's findings and counts the runs that covered it or filed a finding in it", async () => {
    records.cells = [{ lens: "security", area: "api", lastReviewedAt: ago(2) }];
    records.findings = [
      finding({ assertion: "Open older", lastSeenAt: ago(5) }),
      finding({
        assertion: "Open newer",
        severity: "low",
        lastSeenAt: ago(1),
        locator: { file: "src/api/x.ts", line: 9, symbol: "parse", excerpt: "x" },
      }),
      finding({ assertion: "Linked", status: "task_created", taskId: "task-7" }),
      finding({ assertion: "Was dismissed", status: "dismissed" }),
      finding({ assertion: "Got shipped", status: "shipped" }),
      finding({ assertion: "Verified fix", status: "verified", reviewId: "run-old" }),
      finding({ assertion: "Other lens", lens: "refactor" }),
    ];
    records.reviews = [
      run("run-1", { completedAt: ago(2) }),
      run("paths", {
        scope: { kind: "paths", paths: ["src/api/handlers"] },
        trigger: "due",
        status: "running",
        completedAt: null,
        createdAt: ago(1),
      }),
      run("run-old", {
        scope: { kind: "release", release: "v0.9.0" },
        trigger: "release",
        createdAt: ago(60),
        completedAt: ago(59),
      }),
      run("elsewhere", { scope: { kind: "cell", lens: "security", area: "docs" } }),
    ];
    await showView();
    const drawer = await openDrawer();
    expect(document.activeElement).toBe(drawer);
    expect(cellButton("security::api").getAttribute("aria-pressed")).toBe("true");
    // The release run covers no area, but its lens filed the verified finding here.
    for (const chip of ["2 open", "worst High", "1 in progress", "reviewed 3×", "1d ago"])
      expect(within(drawer).getByText(chip)).toBeTruthy();

    const open = within(drawer).getByRole("region", { name: "Open 2" });
    expect([...open.querySelectorAll("[data-finding] p")].map((p) => p.textContent)).toEqual([
      "Open newer",
      "Open older",
    ]);
    expect(within(open).getByRole("button", { name: "View code at src/api/x.ts:9" })).toBeTruthy();
    expect(within(open).getByText("· parse")).toBeTruthy();
    expect(
      within(open)
        .getAllByRole("button", { name: "Create task" })
        .every((button) => (button as HTMLButtonElement).disabled),
    ).toBe(true);
    expect(within(open).getByText("Create task arrives in a later update")).toBeTruthy();

    const progress = within(drawer).getByRole("region", { name: "In progress 1" });
    expect(within(progress).getByText("Task · task-7")).toBeTruthy();
    expect(within(progress).queryAllByRole("button", { name: /Dismiss|Won't fix|Reopen/ })).toHaveLength(0);

    const closed = within(drawer).getByRole("region", { name: "Closed" });
    const fold = within(closed).getByRole("button", { name: /Closed/ });
    expect(fold.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(fold);
    expect(within(closed).getByText("Dismissed")).toBeTruthy();
    expect(within(closed).getByText("Shipped")).toBeTruthy();
    expect(within(closed).getByText("Resolved · verified")).toBeTruthy();
    expect(within(closed).getAllByRole("button", { name: "Reopen" })).toHaveLength(1);

    const history = within(drawer).getByRole("region", { name: "Review history" });
    expect(within(history).getByText("newest: due · 1d ago")).toBeTruthy();
    fireEvent.click(within(history).getByRole("button", { name: /Review history/ }));
    expect(
      [...history.querySelectorAll("li")].map((entry) => [...entry.children].map((part) => part.textContent)),
    ).toEqual([
      ["due", "src/api/handlers", "running", ago(1).slice(0, 10)],
      ["manual", "API", "completed", ago(2).slice(0, 10)],
      ["release", "v0.9.0", "completed", ago(59).slice(0, 10)],
    ]);
  });

  it("closes on Escape unless the triage dialog has it, and gives the focus back to its cell", async () => {
    records.findings = [finding()];
    await showView();
    const drawer = await openDrawer();
    fireEvent.click(within(drawer).getByRole("button", { name: "Dismiss" }));
    const dialog = screen.getByRole("dialog", { name: "Dismiss finding" });
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Dismiss finding" })).toBeNull();
    expect(screen.getByRole("dialog", { name: "API by Security detail" })).toBeTruthy();

    fireEvent.keyDown(drawer, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "API by Security detail" })).toBeNull();
    expect(document.activeElement).toBe(cellButton("security::api"));
  });

  it("closes when its cell is chosen again, and names an empty cell's groups", async () => {
    await showView();
    const drawer = await openDrawer("security::api");
    expect(within(drawer).getByText("No open findings in this cell.")).toBeTruthy();
    expect(within(drawer).getByText("Nothing linked to a task yet.")).toBeTruthy();
    fireEvent.click(within(drawer).getByRole("button", { name: /Review history/ }));
    expect(within(drawer).getByText("No reviews have covered this cell yet.")).toBeTruthy();
    fireEvent.click(cellButton("security::api"));
    expect(screen.queryByRole("dialog", { name: "API by Security detail" })).toBeNull();
  });
});

describe("drawers under a dialog", () => {
  it.each([
    ["cell", "triage", "Dismiss", "Dismiss finding"],
    ["cell", "peek", "View code at src/api/auth.ts:3", "Code at src/api/auth.ts"],
    ["report", "triage", "Mark won't fix", "Mark won't fix"],
    ["report", "peek", "View code at src/api/auth.ts:3", "Code at src/api/auth.ts"],
  ])(
    "keeps the %s drawer open on an Escape with the focus on the page while the %s dialog is over it",
    async (kind, _, button, dialogName) => {
      shell.on("read_file_content", () => "const token = read();\n");
      records.findings = [finding()];
      records.reviews = [run("run-1")];
      await showView();
      if (kind === "cell") fireEvent.click(cellButton("security::api"));
      else fireEvent.click(screen.getByRole("button", { name: "Open the report for API" }));
      const drawer = await screen.findByRole("dialog", {
        name: kind === "cell" ? "API by Security detail" : "Report for API",
      });
      fireEvent.click(within(drawer).getByRole("button", { name: button }));
      expect(screen.getByRole("dialog", { name: dialogName })).toBeTruthy();
      await shell.quiet();
      (document.activeElement as HTMLElement | null)?.blur();
      fireEvent.keyDown(document.body, { key: "Escape" });
      expect(screen.getByRole("dialog", { name: dialogName })).toBeTruthy();
      expect(drawer.isConnected).toBe(true);
    },
  );
});

describe("finding rows", () => {
  const decided = (to: FindingStatus, reason: string | null) => [
    { at: ago(2), from: "open", to, reason, actor: "builder" },
  ];

  it.each<[string, Partial<Finding>, string[], string[]]>([
    ["open", {}, ["Dismiss", "Mark won't fix"], []],
    ["task_created", { status: "task_created", backlogItemId: "b-4" }, [], ["Dismiss", "Mark won't fix"]],
    ["dismissed", { status: "dismissed", history: decided("dismissed", "Test fixture only") }, ["Reopen"], []],
    ["wont_fix", { status: "wont_fix", history: decided("wont_fix", null) }, ["Reopen"], []],
    ["shipped", { status: "shipped" }, [], []],
    ["verified", { status: "verified" }, [], []],
  ])("a %s finding offers its own actions", (_, fields, enabled, disabled) => {
    render(<FindingRow finding={finding(fields)} onViewCode={() => {}} onTriage={() => {}} />);
    const actions = screen.queryAllByRole("button", { name: /^(Dismiss|Mark won't fix|Reopen)$/ });
    expect(
      actions.filter((button) => !(button as HTMLButtonElement).disabled).map((button) => button.textContent),
    ).toEqual(enabled);
    expect(
      actions
        .filter((button) => (button as HTMLButtonElement).disabled)
        .map((button) => [button.textContent, button.title]),
    ).toEqual(disabled.map((label) => [label, "This finding is linked to work in progress"]));
  });

  it("shows the state, the recorded decision, the rationale and the excerpt", () => {
    const onViewCode = vi.fn();
    const onTriage = vi.fn<(finding: Finding, action: TriageAction) => void>();
    const dismissed = finding({ status: "dismissed", history: decided("dismissed", "Test fixture only") });
    const { rerender } = render(<FindingRow finding={dismissed} onViewCode={onViewCode} onTriage={onTriage} />);
    const row = document.querySelector(`[data-finding="${dismissed.id}"]`) as HTMLElement;
    expect(row.getAttribute("data-tone")).toBe("settled");
    expect(within(row).getAllByText("Dismissed")).toHaveLength(2);
    expect(within(row).getByText("· 2d ago")).toBeTruthy();
    expect(within(row).getByText("Test fixture only")).toBeTruthy();
    expect(within(row).getByText("seen 1d ago")).toBeTruthy();

    fireEvent.click(within(row).getByRole("button", { name: "Why this matters" }));
    expect(within(row).getByText("logs").tagName).toBe("STRONG");
    fireEvent.click(within(row).getByRole("button", { name: "Show excerpt" }));
    expect(within(row).getByText("Recorded at review time")).toBeTruthy();
    expect(within(row).getByText("const token = read();")).toBeTruthy();
    expect(within(row).getByRole("button", { name: "Hide excerpt" })).toBeTruthy();
    fireEvent.click(within(row).getByRole("button", { name: "View code at src/api/auth.ts:3" }));
    expect(onViewCode).toHaveBeenCalledWith(dismissed);
    fireEvent.click(within(row).getByRole("button", { name: "Reopen" }));
    expect(onTriage).toHaveBeenCalledWith(dismissed, "reopen");

    rerender(
      <FindingRow
        finding={{ ...dismissed, status: "wont_fix", history: decided("wont_fix", "  ") }}
        onViewCode={onViewCode}
        onTriage={onTriage}
      />,
    );
    expect(within(row).getByText("Marked won't fix")).toBeTruthy();
    expect(within(row).getByText("No reason was recorded with this decision.")).toBeTruthy();

    rerender(
      <FindingRow
        finding={{ ...dismissed, status: "task_created", taskId: null, backlogItemId: null }}
        onViewCode={onViewCode}
        onTriage={onTriage}
      />,
    );
    expect(row.getAttribute("data-tone")).toBe("progress");
    expect(within(row).getByText("Linked to a task")).toBeTruthy();
  });
});

describe("findings card", () => {
  const showFindings = async () => {
    await showView();
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Reviews detail" })).getByRole("radio", { name: "Findings" }),
    );
    return region("Findings");
  };

  it("lists the chosen bucket worst first, with the counts of every bucket", async () => {
    records.findings = [
      finding({ assertion: "Low", severity: "low" }),
      finding({ assertion: "Critical", severity: "critical", lastSeenAt: ago(9) }),
      finding({ assertion: "High recent", severity: "high", lastSeenAt: ago(0) }),
      finding({ assertion: "Shipped", status: "shipped" }),
      finding({ assertion: "Verified", status: "verified" }),
    ];
    const card = await showFindings();
    expect(within(card).getByRole("img", { name: "3 open findings" })).toBeTruthy();
    const chips = within(card).getByRole("group", { name: "Finding status" });
    expect(
      within(chips)
        .getAllByRole("button")
        .map((chip) => [chip.textContent, chip.getAttribute("aria-pressed")]),
    ).toEqual([
      ["Open3", "true"],
      ["In progress0", "false"],
      ["Addressed2", "false"],
      ["Dismissed0", "false"],
      ["Won't fix0", "false"],
    ]);
    const assertions = () => [...card.querySelectorAll("[data-finding] > p:first-of-type")].map((p) => p.textContent);
    expect(assertions()).toEqual(["Critical", "High recent", "Low"]);
    expect(within(card).getByText("3 open · worst severity first, then most recently seen.")).toBeTruthy();

    fireEvent.click(within(chips).getByRole("button", { name: /Won't fix/ }));
    expect(within(card).getByText("Nothing marked won't fix")).toBeTruthy();
    expect(within(card).getByText("0 won't fix · worst severity first, then most recently seen.")).toBeTruthy();
  });

  it("says when no finding exists at all", async () => {
    const card = await showFindings();
    expect(within(card).getByText("No open findings")).toBeTruthy();
    expect(within(card).getByText("Issues reviews surface collect here until they are resolved.")).toBeTruthy();
  });
});

describe("triage dialog", () => {
  const openTriage = async (fields: Partial<Finding>, action: string) => {
    records.findings = [finding(fields)];
    await showView();
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Reviews detail" })).getByRole("radio", { name: "Findings" }),
    );
    const card = region("Findings");
    if (fields.status && fields.status !== "open")
      fireEvent.click(
        within(card).getByRole("button", { name: fields.status === "dismissed" ? /^Dismissed/ : /^Won't fix/ }),
      );
    fireEvent.click(within(card).getByRole("button", { name: action }));
  };

  it.each([
    ["Dismiss", "dismiss_finding", {}, "Dismiss finding", { reason: "Only a test fixture" }, "dismissed"],
    ["Mark won't fix", "mark_finding_wont_fix", {}, "Mark won't fix", { reason: "Only a test fixture" }, "wont_fix"],
    [
      "Reopen",
      "transition_finding",
      { status: "dismissed" as const },
      "Reopen finding",
      { to: "open", reason: "Only a test fixture" },
      "open",
    ],
  ])("%s confirms through %s with the trimmed reason", async (action, command, fields, title, sent, status) => {
    await openTriage(fields, action);
    const dialog = screen.getByRole("dialog", { name: title });
    expect(within(dialog).getByText("High")).toBeTruthy();
    expect(within(dialog).getByText("security · medium confidence")).toBeTruthy();
    expect(within(dialog).getByText("src/api/auth.ts:3")).toBeTruthy();
    const confirm = within(dialog).getByRole("button", { name: title });
    const reason = within(dialog).getByRole("textbox", { name: "Reason" });
    expect(confirm).toHaveProperty("disabled", true);
    expect(within(dialog).getByText("Add a reason to confirm")).toBeTruthy();
    fireEvent.change(reason, { target: { value: "   " } });
    expect(confirm).toHaveProperty("disabled", true);
    fireEvent.change(reason, { target: { value: "  Only a test fixture \n" } });
    expect(within(dialog).queryByText("Add a reason to confirm")).toBeNull();
    fireEvent.click(confirm);
    await waitFor(() => expect(screen.queryByRole("dialog", { name: title })).toBeNull());
    expect(args(command)).toEqual([{ id: records.findings[0].id, ...sent }]);
    expect(useReviewsStore.getState().findings[0].status).toBe(status);
  });

  it("keeps the dialog and the reason when the move is refused, and says why", async () => {
    shell.on("dismiss_finding", () => new CommandFailure("Invalid finding transition: dismissed -> dismissed"));
    await openTriage({}, "Dismiss");
    const dialog = screen.getByRole("dialog", { name: "Dismiss finding" });
    const reason = within(dialog).getByRole("textbox", { name: "Reason" });
    fireEvent.change(reason, { target: { value: "Seen elsewhere" } });
    fireEvent.keyDown(reason, { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(toasts()).toEqual([["error", "Invalid finding transition: dismissed -> dismissed"]]));
    expect(screen.getByRole("dialog", { name: "Dismiss finding" })).toBeTruthy();
    expect((reason as HTMLTextAreaElement).value).toBe("Seen elsewhere");
    expect(useReviewsStore.getState().findings[0].status).toBe("open");
  });

  it("stays open with its reason while the move is on its way, and its answer closes no later dialog", async () => {
    records.findings = [finding({ assertion: "First" }), finding({ assertion: "Second" })];
    await showView();
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Reviews detail" })).getByRole("radio", { name: "Findings" }),
    );
    const rowOf = (assertion: string) =>
      within(region("Findings")).getByText(assertion).closest<HTMLElement>("[data-finding]")!;
    fireEvent.click(within(rowOf("First")).getByRole("button", { name: "Dismiss" }));
    const dialog = screen.getByRole("dialog", { name: "Dismiss finding" });
    const reason = () => screen.getByRole("textbox", { name: "Reason" }) as HTMLTextAreaElement;
    fireEvent.change(reason(), { target: { value: "Seen elsewhere" } });
    const held = holdCalls();
    fireEvent.click(within(dialog).getByRole("button", { name: "Dismiss finding" }));
    fireEvent.keyDown(dialog, { key: "Escape" });
    fireEvent.mouseDown(dialog);
    fireEvent.mouseUp(dialog);
    expect(screen.getByRole("dialog", { name: "Dismiss finding" })).toBe(dialog);
    expect(reason().value).toBe("Seen elsewhere");

    // Should another triage open meanwhile, the first answer leaves it and its reason alone.
    fireEvent.click(within(rowOf("Second")).getByRole("button", { name: "Mark won't fix" }));
    fireEvent.change(reason(), { target: { value: "Half typed" } });
    await held.answer(only("dismiss_finding"));
    expect(screen.getByRole("dialog", { name: "Mark won't fix" })).toBeTruthy();
    expect(reason().value).toBe("Half typed");
    expect(useReviewsStore.getState().findings.map((found) => found.status)).toEqual(["dismissed", "open"]);
  });

  it("opens with an empty reason each time", async () => {
    await openTriage({}, "Dismiss");
    fireEvent.change(screen.getByRole("textbox", { name: "Reason" }), { target: { value: "half a thought" } });
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    fireEvent.click(within(region("Findings")).getByRole("button", { name: "Dismiss" }));
    expect((screen.getByRole("textbox", { name: "Reason" }) as HTMLTextAreaElement).value).toBe("");
  });
});

describe("code peek", () => {
  const numbered = (count: number) =>
    Array.from({ length: count }, (_, index) => `line ${index + 1}`).join("\n") + "\n";
  const shownLines = (peek: HTMLElement) =>
    [...peek.querySelectorAll("[data-line]")].map((line) => Number(line.getAttribute("data-line")));
  const flagged = (peek: HTMLElement) =>
    [...peek.querySelectorAll('[data-flagged="true"]')].map((line) => Number(line.getAttribute("data-line")));

  const openPeek = async (locator: Partial<Finding["locator"]>, reviewFields: Partial<Review> = {}) => {
    const subject = finding({ locator: { file: "src/api/auth.ts", line: 40, excerpt: "recorded code", ...locator } });
    records.findings = [subject];
    records.reviews = [run("run-1", reviewFields)];
    await showView();
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Reviews detail" })).getByRole("radio", { name: "Findings" }),
    );
    fireEvent.click(screen.getByRole("button", { name: `View code at src/api/auth.ts:${subject.locator.line}` }));
    return screen.getByRole("dialog", { name: "Code at src/api/auth.ts" });
  };

  it("reads the file at the reviewed commit and widens the context on request", async () => {
    shell.on("read_file_at_commit", () => numbered(100));
    const peek = await openPeek({ endLine: 42 }, { reviewedCommit: "abcdef0123456789", reviewedBranch: "main" });
    expect(within(peek).getByText("Reading the file at commit abcdef0.")).toBeTruthy();
    await within(peek).findByText("Flagged lines 40–42");
    expect(args("read_file_at_commit")).toEqual([{ path: "src/api/auth.ts", commit: "abcdef0123456789" }]);
    expect(within(peek).getByText("main@abcdef0 · 100 lines")).toBeTruthy();
    expect(shownLines(peek)).toEqual(Array.from({ length: 43 }, (_, index) => index + 20));
    expect(flagged(peek)).toEqual([40, 41, 42]);
    expect([...peek.querySelectorAll('[data-flagged="true"]')].map((line) => line.textContent)).toEqual([
      "40Flagged line 40: line 40",
      "41Flagged line 41: line 41",
      "42Flagged line 42: line 42",
    ]);
    expect(peek.querySelector('[data-line="39"]')!.textContent).toBe("39line 39");
    expect(
      within(peek).getByText(
        "Showing the file at abcdef0 on main, the commit this review read — the finding was last seen 1d ago.",
      ),
    ).toBeTruthy();

    // A button that goes once everything on its side shows hands the focus on, never to the page.
    // The hand-off is an effect after the render that removed the button, which React may run
    // after the click returns: a press that removes its button waits for the focus to land.
    const press = (name: string) => {
      const button = within(peek).getByRole("button", { name });
      button.focus();
      fireEvent.click(button);
    };
    const pressAndFollowFocus = async (name: string) => {
      const button = within(peek).getByRole("button", { name });
      button.focus();
      const landed = new Promise<void>((resolve) => peek.addEventListener("focusin", () => resolve(), { once: true }));
      fireEvent.click(button);
      await landed;
    };
    await pressAndFollowFocus("Expand up 19 lines above");
    expect(shownLines(peek)[0]).toBe(1);
    expect(within(peek).queryByRole("button", { name: /Expand up/ })).toBeNull();
    expect(document.activeElement).toBe(within(peek).getByRole("button", { name: "Expand down 38 lines below" }));
    // This button stays, and the focus with it: no hand-off to wait for.
    press("Expand down 38 lines below");
    expect(shownLines(peek).at(-1)).toBe(82);
    expect(document.activeElement).toBe(within(peek).getByRole("button", { name: "Expand down 18 lines below" }));
    await pressAndFollowFocus("Expand down 18 lines below");
    expect(shownLines(peek).at(-1)).toBe(100);
    expect(document.activeElement).toBe(peek.querySelector("[data-line]")!.parentElement);
  });

  it.each([
    [
      {},
      "read_file_content",
      "Line 140 no longer exists — the file has shrunk to 30 lines since the review ran. Showing the end of the file.",
      "Working tree · 30 lines",
    ],
    [
      { reviewedCommit: "1234567890ab" },
      "read_file_at_commit",
      "Line 140 does not exist — the file is only 30 lines at 1234567. Showing the end of the file.",
      "1234567 · 30 lines",
    ],
  ])(
    "shows the last lines without a highlight when the line lies past the end (%j)",
    async (reviewFields, command, note, source) => {
      shell.on(command, () => numbered(30));
      const peek = await openPeek({ line: 140 }, reviewFields);
      await within(peek).findByText(note);
      expect(within(peek).getByText(source)).toBeTruthy();
      expect(shownLines(peek)).toEqual(Array.from({ length: 21 }, (_, index) => index + 10));
      expect(flagged(peek)).toEqual([]);
      expect(within(peek).queryByText(/^Flagged line/)).toBeNull();
    },
  );

  it("falls back to the recorded excerpt when the file cannot be read", async () => {
    shell.on("read_file_content", () => new CommandFailure("No such file"));
    const peek = await openPeek({ line: 7, endLine: 9 });
    await within(peek).findByText("This file is no longer in the working tree");
    expect(within(peek).getByText("File not found")).toBeTruthy();
    expect(within(peek).getByText("Recorded at review time · lines 7–9")).toBeTruthy();
    expect(within(peek).getByText("recorded code")).toBeTruthy();
    expect(within(peek).getByText("Recorded 1d ago.")).toBeTruthy();
    fireEvent.click(within(peek).getByRole("button", { name: "Close code peek" }));
    expect(screen.queryByRole("dialog", { name: "Code at src/api/auth.ts" })).toBeNull();
  });
});
