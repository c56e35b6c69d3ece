// The in-flight and recent-report cards and the report drawer over the real reviews store.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useReviewsStore } from "../../stores/reviewsStore";
import type { Finding, Review, Taxonomy } from "../../models/reviewModel";
import { InFlightReviewsCard } from "./InFlightReviewsCard";
import { RecentReportsCard } from "./RecentReportsCard";
import { ReportDrawer } from "./ReportDrawer";

// Ages read against one fixed instant, so no test depends on the hour it runs at.
const NOW = Date.parse("2026-05-01T12:00:00Z");

const ago = (minutes: number) => new Date(NOW - minutes * 60_000).toISOString();

const TAXONOMY: Taxonomy = {
  lenses: ["security", "performance"],
  areas: [{ key: "api", name: "API layer", paths: ["src/api"], status: "active" }],
};

const run = (id: string, fields: Partial<Review> = {}): Review => ({
  id,
  scope: { kind: "paths", paths: [`src/${id}`] },
  lenses: ["security"],
  trigger: "manual",
  status: "completed",
  createdAt: ago(600),
  ...fields,
});

const finding = (id: string, reviewId: string, fields: Partial<Finding> = {}): Finding => ({
  id,
  reviewId,
  lens: "security",
  severity: "medium",
  confidence: "high",
  locator: { file: "src/api/auth.ts", line: 3, excerpt: "x" },
  assertion: `Assertion ${id}`,
  rationale: "Because.",
  status: "open",
  lastSeenAt: ago(60),
  history: [],
  ...fields,
});

/** The row a report button spans. */
const reportRow = (name: string) => screen.getByRole("button", { name }).closest("li") as HTMLElement;
const rowIds = (container: HTMLElement, attribute: string) =>
  [...container.querySelectorAll(`[${attribute}]`)].map((element) => element.getAttribute(attribute));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"], now: NOW });
});

afterEach(() => {
  vi.useRealTimers();
  cleanup();
  useReviewsStore.getState().reset();
});

describe("the in-flight card", () => {
  it("lists pending and running runs newest first, with their status and time", () => {
    useReviewsStore.setState({
      taxonomy: TAXONOMY,
      reviews: [
        run("old", { status: "pending", createdAt: ago(30) }),
        run("done", { status: "completed" }),
        run("new", {
          status: "running",
          createdAt: ago(5),
          startedAt: ago(3),
          scope: { kind: "cell", lens: "security", area: "api" },
          lenses: ["security", "performance"],
        }),
        run("broken", { status: "failed" }),
      ],
    });
    const { container } = render(<InFlightReviewsCard />);
    const heading = screen.getByRole("heading", { name: /In-flight reviews/ });
    expect(heading.id).toBe("reviews-section-in-flight");
    expect(heading.textContent).toBe("In-flight reviews2");
    expect(rowIds(container, "data-review")).toEqual(["new", "old"]);
    const running = container.querySelector<HTMLElement>('[data-review="new"]')!;
    expect(within(running).getByText("API layer")).toBeTruthy();
    expect(within(running).getByText("Area")).toBeTruthy();
    expect(within(running).getByText("Performance")).toBeTruthy();
    expect(within(running).getByText("Running").querySelector("[aria-hidden]")).not.toBeNull();
    expect(within(running).getByText("3m ago")).toBeTruthy();
    const pending = container.querySelector<HTMLElement>('[data-review="old"]')!;
    expect(within(pending).getByText("Pending").children).toHaveLength(0);
    expect(within(pending).getByText("30m ago")).toBeTruthy();
  });

  it("says nothing is running, and a run that completes moves to Recent reports after the next load", () => {
    useReviewsStore.setState({ reviews: [] });
    const { unmount } = render(<InFlightReviewsCard />);
    expect(screen.getByText("No reviews are running")).toBeTruthy();
    expect(screen.getByText("Reviews you kick off will show their live progress here.")).toBeTruthy();
    unmount();

    useReviewsStore.setState({
      reviews: [run("earlier", { completedAt: ago(90) }), run("live", { status: "pending", createdAt: ago(1) })],
    });
    const { container } = render(
      <>
        <InFlightReviewsCard />
        <RecentReportsCard openReportId={null} onOpenReport={() => {}} />
      </>,
    );
    expect(rowIds(container, "data-review")).toEqual(["live"]);
    act(() =>
      useReviewsStore.setState({
        reviews: [
          run("earlier", { completedAt: ago(90) }),
          run("live", { status: "completed", createdAt: ago(1), completedAt: ago(0) }),
        ],
      }),
    );
    expect(rowIds(container, "data-review")).toEqual([]);
    expect(rowIds(container, "data-report")).toEqual(["live", "earlier"]);
  });
});

describe("the recent reports card", () => {
  it("lists completed runs newest finished first with their finding counts, and opens one", () => {
    const onOpen = vi.fn();
    useReviewsStore.setState({
      reviews: [
        run("a", { completedAt: ago(120) }),
        run("b", { completedAt: null, createdAt: ago(10) }),
        run("c", { completedAt: ago(30), scope: { kind: "release", release: "v1.2.0" } }),
        run("d", { status: "running" }),
      ],
      findings: [finding("f1", "c"), finding("f2", "c", { status: "dismissed" }), finding("f3", "a")],
    });
    const { container } = render(<RecentReportsCard openReportId="c" onOpenReport={onOpen} />);
    expect(screen.getByRole("heading", { name: /Recent reports/ }).id).toBe("reviews-section-recent-reports");
    expect(screen.getByLabelText("3 completed reviews").textContent).toBe("3");
    expect(rowIds(container, "data-report")).toEqual(["b", "c", "a"]);
    expect(screen.getByRole("button", { name: "Open the report for v1.2.0" }).getAttribute("aria-pressed")).toBe(
      "true",
    );
    const release = reportRow("Open the report for v1.2.0");
    expect(within(release).getByText("Release")).toBeTruthy();
    expect(within(release).getByText("2 findings").dataset.highlight).toBe("true");
    expect(within(release).getByText("30m ago")).toBeTruthy();
    const quiet = screen.getByRole("button", { name: "Open the report for src/b" });
    expect(quiet.getAttribute("aria-pressed")).toBe("false");
    expect(within(reportRow("Open the report for src/b")).getByText("0 findings").dataset.highlight).toBeUndefined();
    expect(within(reportRow("Open the report for src/a")).getByText("1 finding")).toBeTruthy();
    fireEvent.click(quiet);
    expect(onOpen).toHaveBeenCalledWith("b");
  });

  it("says no reports are there yet, and counts one in the singular", () => {
    const { rerender } = render(<RecentReportsCard openReportId={null} onOpenReport={() => {}} />);
    expect(screen.getByText("No reports yet")).toBeTruthy();
    expect(screen.getByText("Completed reviews land here newest-first.")).toBeTruthy();
    act(() => useReviewsStore.setState({ reviews: [run("a")] }));
    rerender(<RecentReportsCard openReportId={null} onOpenReport={() => {}} />);
    expect(screen.getByLabelText("1 completed review")).toBeTruthy();
  });
});

describe("the report drawer", () => {
  const props = { onViewCode: () => {}, onTriage: () => {} };

  it("shows the run's head, chips and summary, and groups every finding by lens, worst group first", () => {
    useReviewsStore.setState({
      taxonomy: TAXONOMY,
      reviews: [
        run("r", {
          scope: { kind: "cell", lens: "security", area: "api" },
          lenses: ["security", "performance", "refactor"],
          trigger: "release",
          completedAt: ago(120),
          reviewedCommit: "0123456789abcdef",
          reviewedBranch: "main",
          report: { summary: "Two **risky** spots.", generatedAt: ago(125) },
        }),
        run("other"),
      ],
      findings: [
        // refactor: one high; performance: two medium and a low; security: two high; the other run's is left out.
        finding("ref-high", "r", { lens: "refactor", severity: "high" }),
        finding("perf-low", "r", { lens: "performance", severity: "low", lastSeenAt: ago(1) }),
        finding("perf-med-old", "r", { lens: "performance", severity: "medium", lastSeenAt: ago(300) }),
        finding("perf-med-new", "r", {
          lens: "performance",
          severity: "medium",
          lastSeenAt: ago(5),
          status: "wont_fix",
        }),
        finding("sec-high", "r", { lens: "security", severity: "high", status: "dismissed" }),
        finding("sec-crit-not", "r", { lens: "security", severity: "high" }),
        finding("elsewhere", "other", { severity: "critical" }),
      ],
    });
    render(<ReportDrawer reviewId="r" onClose={() => {}} {...props} />);
    const drawer = screen.getByRole("dialog", { name: "Report for API layer" });
    expect(document.activeElement).toBe(drawer);
    expect(within(drawer).getByRole("heading", { level: 2 }).textContent).toBe("API layer");
    expect(within(drawer).getByText("Area · Security, Performance, Refactor")).toBeTruthy();
    expect(within(drawer).getByRole("button", { name: "Close report" }).getAttribute("title")).toBe("Close (Esc)");
    for (const chip of ["6 findings", "worst High", "finished 2h ago", "read main@0123456", "started by a release"])
      expect(within(drawer).getByText(chip)).toBeTruthy();
    expect(within(drawer).getByText("generated 2h ago")).toBeTruthy();
    expect(within(drawer).getByText("risky").tagName).toBe("STRONG");

    const groups = within(drawer).getAllByRole("region");
    const lensGroups = groups.filter((group) => group.hasAttribute("data-lens"));
    // Equal worst (high) for security and refactor: the larger group goes first.
    expect(lensGroups.map((group) => group.getAttribute("aria-label"))).toEqual([
      "Security",
      "Refactor",
      "Performance",
    ]);
    expect(within(lensGroups[0]).getByRole("heading").textContent).toBe("Security2worst: High");
    expect(rowIds(lensGroups[2], "data-finding")).toEqual(["perf-med-new", "perf-med-old", "perf-low"]);
    expect(within(drawer).queryByText("Assertion elsewhere")).toBeNull();
  });

  it("says when a run recorded no summary and no findings, and reads a commit without a branch", () => {
    useReviewsStore.setState({
      reviews: [run("r", { completedAt: null, createdAt: "not a time", reviewedCommit: "abcdef0123", trigger: "due" })],
    });
    render(<ReportDrawer reviewId="r" onClose={() => {}} {...props} />);
    const drawer = screen.getByRole("dialog", { name: "Report for src/r" });
    expect(within(drawer).getByText("No summary was recorded for this run. Its findings are below.")).toBeTruthy();
    expect(within(drawer).getByText("No findings")).toBeTruthy();
    expect(within(drawer).getByText("This run completed without surfacing anything.")).toBeTruthy();
    expect(within(drawer).getByText("0 findings")).toBeTruthy();
    expect(within(drawer).getByText("read abcdef0")).toBeTruthy();
    expect(within(drawer).getByText("started on schedule")).toBeTruthy();
    expect(within(drawer).queryByText(/^worst/)).toBeNull();
    expect(within(drawer).queryByText(/^finished/)).toBeNull();
  });

  it("closes on Escape and from its button, but not on an Escape meant for another dialog", () => {
    useReviewsStore.setState({ reviews: [run("r")] });
    const onClose = vi.fn();
    render(
      <>
        <ReportDrawer reviewId="r" onClose={onClose} {...props} />
        <div role="dialog" aria-label="Dismiss finding">
          <textarea aria-label="Reason" />
        </div>
      </>,
    );
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Reason" }), { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByRole("dialog", { name: "Report for src/r" }), { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Close report" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
