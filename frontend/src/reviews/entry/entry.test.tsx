// The entry panel and the review wizard over the real entry store and bridge, with a stand-in
// shell answering the planner, tag, preview and run commands.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge, type OutgoingMessage } from "../../bridge/bridge";
import type { ScopePreview } from "../../commands/api/reviewRuns";
import { followReviewPlanEvent, useReviewEntryStore, type ReviewPlan } from "../../stores/reviewEntryStore";
import { useReviewsStore } from "../../stores/reviewsStore";
import { CommandFailure, FakeShell, type Posted } from "../../test/fakeShell";
import type { Taxonomy } from "../../models/reviewModel";
import { requestPlan } from "./requestPlan";
import { ReviewWizardHost } from "./ReviewWizardHost";
import { StartReviewButton } from "./StartReviewButton";
import { todayUtc } from "./wizardModel";

const TAXONOMY: Taxonomy = {
  lenses: ["security", "performance", "architecture", "refactor"],
  areas: [
    { key: "api", name: "API layer", paths: ["src/api"], status: "active", excludedLenses: ["refactor"] },
    { key: "old", name: "Old code", paths: ["src/old"], status: "retired" },
  ],
};

let shell: FakeShell;
let tags: () => unknown;
let preview: (args: Record<string, unknown>) => unknown;
let held: Set<string>;

const store = () => useReviewEntryStore.getState();
const args = (cmd: string) => shell.sent(cmd).map((posted) => posted.args);
const wizard = () => screen.getByRole("dialog", { name: "Confirm review" });
const panel = () => screen.getByRole("dialog", { name: "Start a review" });
const kindButton = (name: string) =>
  within(wizard())
    .getByRole("group", { name: "Scope kind" })
    .querySelector<HTMLButtonElement>(
      `button:nth-child(${["Area", "Paths", "Release", "Time window", "Whole repo"].indexOf(name) + 1})`,
    )!;
const lens = (name: string) =>
  within(within(wizard()).getByRole("group", { name: "Review lenses" })).getByRole("button", { name });
const startReview = () => within(wizard()).getByRole("button", { name: "Start review" }) as HTMLButtonElement;

/** Commands named in `held` are recorded but answered only by `answer`. */
function holdAnswers(): void {
  const handler = (
    window as unknown as { webkit: { messageHandlers: { korvane: { postMessage(message: OutgoingMessage): void } } } }
  ).webkit.messageHandlers.korvane;
  const post = handler.postMessage;
  handler.postMessage = (message) => {
    if (!held.has(message.cmd)) return post(message);
    shell.autoReply = false;
    try {
      post(message);
    } finally {
      shell.autoReply = true;
    }
  };
}

async function answer(posted: Posted, value: unknown): Promise<void> {
  act(() => shell.deliver([{ id: posted.id, ok: true, value }]));
  await shell.quiet();
}

async function showEntry() {
  render(
    <>
      <StartReviewButton />
      <ReviewWizardHost />
    </>,
  );
  await screen.findByRole("button", { name: "Start a review" });
}

async function openPlan(plan: ReviewPlan) {
  await showEntry();
  act(() => {
    store().beginParse();
    store().setPlanId(plan.planId);
    followReviewPlanEvent({ planId: plan.planId, status: "completed", plan });
  });
  await screen.findByRole("dialog", { name: "Confirm review" });
  // The wizard asks for its scope's preview as it opens.
  await shell.quiet();
}

/** The planner was asked and its plan came back while the Reviews view was not on screen. */
async function requestPlanWhileAway() {
  await requestPlan("Look at the API");
  followReviewPlanEvent({
    planId: "P1",
    status: "completed",
    plan: {
      planId: "P1",
      scope: { kind: "cell", lens: "security", area: "api" },
      lenses: ["security"],
      restatement: "Look at the API.",
    },
  });
}

async function openManual() {
  await showEntry();
  fireEvent.click(screen.getByRole("button", { name: "Start a review" }));
  fireEvent.click(within(panel()).getByRole("button", { name: "Build manually" }));
  await screen.findByRole("dialog", { name: "Confirm review" });
  // The wizard asks for its scope's preview as it opens.
  await shell.quiet();
}

const files = (pathsCount: number, fields: Partial<ScopePreview> = {}): ScopePreview => ({
  pathsCount,
  wholeRepo: false,
  ...fields,
});

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  held = new Set();
  holdAnswers();
  tags = () => ["v1.0.0", "v0.9.5"];
  preview = () => files(12);
  shell
    .on("list_recent_release_tags", () => tags())
    .on("preview_review_scope", (a) => preview(a))
    .on("start_review_planner", () => ({ planId: "P1", sessionId: "s1" }))
    .on("start_review_run", () => ({ reviewId: "R1", sessions: [] }))
    .on("get_review_taxonomy", () => TAXONOMY)
    .on("get_coverage_cells", () => [])
    .on("list_reviews", () => [])
    .on("list_findings", () => [])
    .on("get_curator_status", () => ({ status: "idle" }));
  useReviewsStore.setState({ taxonomy: TAXONOMY });
});

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await shell.drain();
  useReviewEntryStore.getState().reset();
  useReviewEntryStore.setState({ ignoredPlanIds: [] });
  useReviewsStore.getState().reset();
  FakeShell.uninstall();
});

describe("the entry panel", () => {
  it("toggles from the header, starts the planner with Ctrl+Enter, and locks its request while parsing", async () => {
    await showEntry();
    const toggle = screen.getByRole("button", { name: "Start a review" });
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(toggle);
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    const request = within(panel()).getByRole("textbox", { name: "Review request" }) as HTMLTextAreaElement;
    expect(request.rows).toBe(5);
    expect(request.placeholder).toBe('"API security review" or "just cut v0.9.6, let’s review"');
    await waitFor(() => expect(document.activeElement).toBe(request));
    expect(within(panel()).getByText("Press Cmd/Ctrl+Enter to start, or build the review yourself.")).toBeTruthy();
    const start = within(panel()).getByRole("button", { name: "Start" }) as HTMLButtonElement;
    expect(start.disabled).toBe(true);
    fireEvent.change(request, { target: { value: "   " } });
    expect(start.disabled).toBe(true);
    // The status's live region is there, empty, before anything is read: one mounted with its
    // text is not announced.
    const status = panel().querySelector('[aria-live="polite"]');
    expect(status?.textContent).toBe("");

    held.add("start_review_planner");
    fireEvent.change(request, { target: { value: " API security review " } });
    fireEvent.keyDown(request, { key: "Enter", ctrlKey: true });
    expect(args("start_review_planner")).toEqual([{ text: "API security review" }]);
    expect(request.disabled).toBe(true);
    expect(start.disabled).toBe(true);
    expect((within(panel()).getByRole("button", { name: "Build manually" }) as HTMLButtonElement).disabled).toBe(true);
    expect(panel().querySelector('[aria-live="polite"]')).toBe(status);
    expect(status?.textContent).toBe("Reading…");
    expect(
      within(panel()).getByText("Working out scope and lenses — this locks until the plan comes back."),
    ).toBeTruthy();
    const cancel = within(panel()).getByRole("button", { name: "Cancel" }) as HTMLButtonElement;
    expect(cancel.disabled).toBe(false);
    // The request that held the focus is locked now; the focus stays in the dialog, on Cancel.
    expect(document.activeElement).toBe(cancel);

    // Pressing the header button again dismisses the panel.
    await answer(shell.sent("start_review_planner")[0], { planId: "P1", sessionId: "s" });
    fireEvent.click(toggle);
    expect(screen.queryByRole("dialog", { name: "Start a review" })).toBeNull();
    expect(store().parseStatus).toBe("idle");
  });

  it("Cancel while the planner works goes back to idle; a request made at once gets its own plan, never the cancelled one's", async () => {
    let asked = 0;
    shell.on("start_review_planner", () => ({ planId: `P${++asked}`, sessionId: `s${asked}` }));
    await showEntry();
    const ask = (text: string) => {
      fireEvent.click(screen.getByRole("button", { name: "Start a review" }));
      fireEvent.change(within(panel()).getByRole("textbox", { name: "Review request" }), { target: { value: text } });
      fireEvent.click(within(panel()).getByRole("button", { name: "Start" }));
    };
    const planned = (planId: string, restatement: string) =>
      act(() =>
        followReviewPlanEvent({
          planId,
          status: "completed",
          plan: { planId, scope: null, lenses: ["security"], restatement },
        }),
      );

    ask("perf pass");
    await waitFor(() => expect(store().planId).toBe("P1"));
    fireEvent.click(within(panel()).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog", { name: "Start a review" })).toBeNull();
    expect(store().parseStatus).toBe("idle");

    // Asked again at once: the cancelled planner still works, and its plan lands before the new
    // request's start has even answered, so no plan id is held yet to tell the two apart.
    held.add("start_review_planner");
    ask("security pass");
    planned("P1", "The cancelled request's plan.");
    expect(screen.queryByRole("dialog", { name: "Confirm review" })).toBeNull();
    expect(within(panel()).getByText("Reading…")).toBeTruthy();
    await answer(shell.sent("start_review_planner")[1], { planId: "P2", sessionId: "s2" });
    planned("P1", "The cancelled request's plan.");
    expect(screen.queryByRole("dialog", { name: "Confirm review" })).toBeNull();
    planned("P2", "The security pass.");
    expect(within(wizard()).getByText("The security pass.")).toBeTruthy();
    expect(screen.queryByText("The cancelled request's plan.")).toBeNull();

    // Back to the panel, asked again, and Escape closes the panel too while it waits.
    fireEvent.click(within(wizard()).getByRole("button", { name: "Cancel" }));
    fireEvent.click(within(panel()).getByRole("button", { name: "Start" }));
    fireEvent.keyDown(panel(), { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Start a review" })).toBeNull();
    expect(store().parseStatus).toBe("idle");
  });

  it("shows a planner failure as an alert and keeps the request", async () => {
    await showEntry();
    fireEvent.click(screen.getByRole("button", { name: "Start a review" }));
    fireEvent.change(within(panel()).getByRole("textbox", { name: "Review request" }), {
      target: { value: "perf pass" },
    });
    fireEvent.click(within(panel()).getByRole("button", { name: "Start" }));
    // The planner's answer names the plan that the failure then speaks of.
    await waitFor(() => expect(store().planId).toBe("P1"));
    act(() =>
      followReviewPlanEvent({
        planId: "P1",
        status: "failed",
        error: "The review planner did not finish in time. Try again.",
      }),
    );
    expect(within(panel()).getByRole("alert").textContent).toBe(
      "The review planner did not finish in time. Try again.",
    );
    expect((within(panel()).getByRole("textbox", { name: "Review request" }) as HTMLTextAreaElement).value).toBe(
      "perf pass",
    );
    expect((within(panel()).getByRole("button", { name: "Start" }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("the wizard from a plan", () => {
  it("opens with the plan's scope and lenses, checks it, and starts the run; the run closes the wizard and reloads", async () => {
    preview = () => files(24);
    await openPlan({
      planId: "P1",
      scope: { kind: "paths", paths: ["src/a", "src/b"] },
      lenses: ["security", "performance", "architecture"],
      restatement: "Review src/a and src/b.",
    });
    expect(within(wizard()).getByRole("heading", { name: "Confirm review" })).toBeTruthy();
    expect(within(wizard()).getByText("Review src/a and src/b.")).toBeTruthy();
    expect(kindButton("Paths").getAttribute("aria-pressed")).toBe("true");
    expect((within(wizard()).getByRole("textbox", { name: "Paths" }) as HTMLTextAreaElement).value).toBe(
      "src/a\nsrc/b",
    );
    expect(
      ["Security", "Performance", "Architecture", "Refactor"].map((name) => lens(name).getAttribute("aria-pressed")),
    ).toEqual(["true", "true", "true", "false"]);
    expect(args("preview_review_scope")).toEqual([{ scope: { kind: "paths", paths: ["src/a", "src/b"] } }]);
    expect(within(wizard()).getByText("Medium")).toBeTruthy();
    expect(within(wizard()).getByText("~24 files · 3 lenses")).toBeTruthy();

    fireEvent.click(startReview());
    await waitFor(() => {
      expect(args("start_review_run")).toEqual([
        {
          scope: { kind: "paths", paths: ["src/a", "src/b"] },
          lenses: ["security", "performance", "architecture"],
          trigger: "manual",
          lensHead: null,
        },
      ]);
      expect(screen.queryByRole("dialog", { name: "Confirm review" })).toBeNull();
      expect(store().wizardMode).toBe("closed");
    });
    await waitFor(() => expect(shell.sent("list_reviews").length).toBeGreaterThan(0));
  });

  it("while the run starts, Cancel, Escape and the backdrop cancel nothing", async () => {
    held.add("start_review_run");
    await openPlan({ planId: "P5", scope: { kind: "paths", paths: ["src/a"] }, lenses: ["security"], restatement: "" });
    fireEvent.click(startReview());
    const cancel = within(wizard()).getByRole("button", { name: "Cancel" }) as HTMLButtonElement;
    expect(cancel.disabled).toBe(true);
    fireEvent.keyDown(wizard(), { key: "Escape" });
    fireEvent.mouseDown(wizard());
    fireEvent.mouseUp(wizard());
    expect(store().wizardMode).toBe("plan");
    expect(screen.queryByRole("dialog", { name: "Start a review" })).toBeNull();
    await answer(shell.sent("start_review_run")[0], { reviewId: "R1", sessions: [] });
    expect(screen.queryByRole("dialog", { name: "Confirm review" })).toBeNull();
    expect(screen.queryByRole("dialog", { name: "Start a review" })).toBeNull();
  });

  it("a run that starts after the view went away still closes its wizard, so coming back cannot start it twice", async () => {
    held.add("start_review_run");
    await openPlan({ planId: "P6", scope: { kind: "paths", paths: ["src/a"] }, lenses: ["security"], restatement: "" });
    fireEvent.click(startReview());
    const [started] = shell.sent("start_review_run");
    // Another tab is shown while the run starts: the view unmounts behind the dialog. Shown again
    // before the start answered, the wizard is still starting and offers nothing to press.
    cleanup();
    await showEntry();
    expect(startReview().disabled).toBe(true);
    expect((within(wizard()).getByRole("button", { name: "Cancel" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(startReview());
    cleanup();
    await answer(started, { reviewId: "R1", sessions: [] });
    expect(store().wizardMode).toBe("closed");
    await waitFor(() => expect(shell.sent("list_reviews").length).toBeGreaterThan(0));
    await showEntry();
    await act(() => shell.settleBeforeAbsence());
    expect(screen.queryByRole("dialog", { name: "Confirm review" })).toBeNull();
    expect(shell.sent("start_review_run")).toHaveLength(1);
  });

  it("a plan that came while the view was closed opens the wizard when the view is shown", async () => {
    await requestPlanWhileAway();
    await showEntry();
    expect(within(wizard()).getByText("Look at the API.")).toBeTruthy();
    expect((within(wizard()).getByRole("combobox", { name: "Review area" }) as HTMLSelectElement).value).toBe("api");
    expect(screen.queryByRole("dialog", { name: "Start a review" })).toBeNull();
  });

  it("puts a planned release tag that is not among the recent tags first", async () => {
    await openPlan({
      planId: "P2",
      scope: { kind: "release", release: "v0.9.6" },
      lenses: ["security"],
      restatement: "",
    });
    const select = within(wizard()).getByRole("combobox", { name: "Release tag" }) as HTMLSelectElement;
    await waitFor(() =>
      expect([...select.options].map((option) => option.textContent)).toEqual([
        "Select a release…",
        "v0.9.6",
        "v1.0.0",
        "v0.9.5",
      ]),
    );
    expect(select.value).toBe("v0.9.6");
    await act(() => shell.settleBeforeAbsence());
    expect(shell.sent("list_recent_release_tags")).toHaveLength(1);
  });

  it("cancel goes back to the panel with the typed request", async () => {
    await openPlan({ planId: "P3", scope: null, lenses: [], restatement: "" });
    act(() => store().setFreeformText("kept request"));
    fireEvent.click(within(wizard()).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog", { name: "Confirm review" })).toBeNull();
    expect((within(panel()).getByRole("textbox", { name: "Review request" }) as HTMLTextAreaElement).value).toBe(
      "kept request",
    );
  });

  it("shows an unknown tag as the field's error and the banner, and blocks Start", async () => {
    preview = () => files(0, { problem: { kind: "unknownReleaseTag", tag: "v0.9.6", recentTags: ["v1.0.0"] } });
    await openPlan({
      planId: "P4",
      scope: { kind: "release", release: "v0.9.6" },
      lenses: ["security"],
      restatement: "",
    });
    expect(await within(wizard()).findByText("Unknown tag — no release named v0.9.6 in this repo.")).toBeTruthy();
    expect(within(wizard()).getByRole("alert").textContent).toBe(
      "Can’t start: v0.9.6 doesn’t match any release tag in this repo. Pick a release from the scope value, or switch scope kind and retype.",
    );
    expect(within(wizard()).getByRole("combobox", { name: "Release tag" }).getAttribute("aria-invalid")).toBe("true");
    expect(within(wizard()).getByText("Fix the scope to continue")).toBeTruthy();
    expect(startReview().disabled).toBe(true);
    expect(within(wizard()).getByText("Choose a scope and at least one lens to see the estimated size.")).toBeTruthy();
  });
});

describe("the manual wizard", () => {
  it("builds an area review: the cell takes the first chosen lens, the run gets both", async () => {
    await openManual();
    expect(within(wizard()).getByRole("heading", { name: "Build a review" })).toBeTruthy();
    expect(
      within(wizard()).getByText(
        "No request to interpret — choose the scope and lenses yourself. No planner session runs for this path.",
      ),
    ).toBeTruthy();
    expect(kindButton("Area").getAttribute("aria-pressed")).toBe("true");
    const select = within(wizard()).getByRole("combobox", { name: "Review area" }) as HTMLSelectElement;
    expect([...select.options].map((option) => option.textContent)).toEqual(["Select an area…", "API layer"]);
    expect(within(wizard()).getByText("Select a scope and at least one lens to continue")).toBeTruthy();

    fireEvent.change(select, { target: { value: "api" } });
    fireEvent.click(lens("Performance"));
    fireEvent.click(lens("Security"));
    await waitFor(() => {
      expect(args("preview_review_scope").at(-1)).toEqual({
        scope: { kind: "cell", lens: "performance", area: "api" },
      });
      expect(within(wizard()).getByText("~12 files · 2 lenses")).toBeTruthy();
    });
    fireEvent.click(startReview());
    await waitFor(() =>
      expect(args("start_review_run")[0]).toMatchObject({
        scope: { kind: "cell", lens: "performance", area: "api" },
        lenses: ["performance", "security"],
      }),
    );
  });

  it("flags a chosen lens the area excludes before the back end does", async () => {
    await openManual();
    fireEvent.change(within(wizard()).getByRole("combobox", { name: "Review area" }), { target: { value: "api" } });
    fireEvent.click(lens("Security"));
    fireEvent.click(lens("Refactor"));
    await waitFor(() => {
      expect(within(wizard()).getByRole("alert").textContent).toBe(
        "Can’t start: The Refactor lens is not reviewed for the api area. Turn it off, or choose a different scope.",
      );
      expect(within(wizard()).getByText("Turn off the excluded lens to continue")).toBeTruthy();
      expect(startReview().disabled).toBe(true);
    });
    fireEvent.click(lens("Refactor"));
    expect(within(wizard()).queryByRole("alert")).toBeNull();
    expect(startReview().disabled).toBe(false);
  });

  it("drops a preview answer that arrives after the scope changed", async () => {
    held.add("preview_review_scope");
    await openManual();
    fireEvent.click(kindButton("Paths"));
    fireEvent.click(lens("Security"));
    const paths = within(wizard()).getByRole("textbox", { name: "Paths" });
    fireEvent.change(paths, { target: { value: "src/a" } });
    fireEvent.change(paths, { target: { value: "src/a, src/b" } });
    const [first, second] = shell.sent("preview_review_scope");
    expect(second.args).toEqual({ scope: { kind: "paths", paths: ["src/a", "src/b"] } });
    expect(within(wizard()).getByText("Checking scope…")).toBeTruthy();

    await answer(first, files(0, { problem: { kind: "resolvesToNothing" } }));
    expect(within(wizard()).queryByRole("alert")).toBeNull();
    expect(within(wizard()).getByText("Checking scope…")).toBeTruthy();
    expect(startReview().disabled).toBe(true);

    await answer(second, files(2));
    expect(within(wizard()).getByText("~2 files · 1 lens")).toBeTruthy();
    expect(startReview().disabled).toBe(false);
  });

  it("going back to a scope checked before waits for its new answer", async () => {
    held.add("preview_review_scope");
    await openManual();
    fireEvent.click(kindButton("Paths"));
    fireEvent.click(lens("Security"));
    const paths = within(wizard()).getByRole("textbox", { name: "Paths" });
    fireEvent.change(paths, { target: { value: "src/a" } });
    await answer(shell.sent("preview_review_scope")[0], files(1));
    expect(within(wizard()).getByText("~1 file · 1 lens")).toBeTruthy();

    fireEvent.change(paths, { target: { value: "src/b" } });
    fireEvent.change(paths, { target: { value: "src/a" } });
    const [, toB, again] = shell.sent("preview_review_scope");
    expect(again.args).toEqual({ scope: { kind: "paths", paths: ["src/a"] } });
    expect(within(wizard()).getByText("Checking scope…")).toBeTruthy();
    expect(startReview().disabled).toBe(true);
    await answer(toB, files(50));
    expect(within(wizard()).getByText("Checking scope…")).toBeTruthy();
    await answer(again, files(3));
    expect(within(wizard()).getByText("~3 files · 1 lens")).toBeTruthy();
    expect(startReview().disabled).toBe(false);
  });

  it("accepts a window ending today, and asks nothing for one ending tomorrow", async () => {
    await openManual();
    fireEvent.click(kindButton("Time window"));
    fireEvent.click(lens("Security"));
    // A fixed clock: a test running across midnight would otherwise hold two different todays.
    const now = Date.parse("2026-05-01T23:59:59Z");
    vi.useFakeTimers({ toFake: ["Date"], now });
    const today = todayUtc();
    const tomorrow = todayUtc(new Date(now + 86_400_000));
    fireEvent.change(within(wizard()).getByLabelText("From date"), { target: { value: today } });
    fireEvent.change(within(wizard()).getByLabelText("To date"), { target: { value: tomorrow } });
    await waitFor(() => {
      expect(within(wizard()).getByText("A review window cannot extend into the future.")).toBeTruthy();
      expect(within(wizard()).getByLabelText("From date").getAttribute("aria-invalid")).toBe("true");
      expect(within(wizard()).getByText("Fix the date range to continue")).toBeTruthy();
      expect(shell.sent("preview_review_scope")).toHaveLength(0);
    });

    fireEvent.change(within(wizard()).getByLabelText("To date"), { target: { value: today } });
    await waitFor(() => {
      expect(args("preview_review_scope")).toEqual([
        { scope: { kind: "timeWindow", from: `${today}T00:00:00Z`, to: `${today}T23:59:59Z` } },
      ]);
      expect(startReview().disabled).toBe(false);
    });
  });

  it("a failed start keeps the wizard and its values, with the reason; a change clears it", async () => {
    shell.on("start_review_run", () => new CommandFailure("No review lens could be started. spawn failed"));
    preview = () => files(40, { wholeRepo: true });
    await openManual();
    fireEvent.click(kindButton("Whole repo"));
    expect(within(wizard()).getByText("The entire repository is in scope.")).toBeTruthy();
    fireEvent.click(lens("Architecture"));
    await waitFor(() => {
      expect(args("preview_review_scope").at(-1)).toEqual({ scope: { kind: "freeform", description: "" } });
      expect(within(wizard()).getByText("Whole repository · 1 lens")).toBeTruthy();
      expect(within(wizard()).getByText("Large")).toBeTruthy();
    });
    fireEvent.click(startReview());
    await waitFor(() => {
      expect(within(wizard()).getByRole("alert").textContent).toBe(
        "Could not start the review: No review lens could be started. spawn failed",
      );
      expect(lens("Architecture").getAttribute("aria-pressed")).toBe("true");
      expect((within(wizard()).getByRole("button", { name: "Cancel" }) as HTMLButtonElement).disabled).toBe(false);
    });
    fireEvent.click(lens("Security"));
    expect(within(wizard()).queryByRole("alert")).toBeNull();
  });

  it("without active areas offers no Area kind, and without a taxonomy the four standard lenses", async () => {
    useReviewsStore.setState({ taxonomy: null });
    tags = () => new CommandFailure("not a git repository");
    await openManual();
    expect(kindButton("Area").disabled).toBe(true);
    expect(kindButton("Whole repo").getAttribute("aria-pressed")).toBe("true");
    const chips = within(within(wizard()).getByRole("group", { name: "Review lenses" })).getAllByRole("button");
    expect(chips.map((chip) => chip.textContent)).toEqual(["Security", "Performance", "Architecture", "Refactor"]);
    fireEvent.click(kindButton("Release"));
    expect(
      [...(within(wizard()).getByRole("combobox", { name: "Release tag" }) as HTMLSelectElement).options].map(
        (o) => o.textContent,
      ),
    ).toEqual(["No release tags in this repo"]);
    fireEvent.keyDown(wizard(), { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Confirm review" })).toBeNull();
    expect(store().wizardMode).toBe("closed");
    expect(screen.queryByRole("dialog", { name: "Start a review" })).toBeNull();
  });
});
