// The speed view against a stand-in shell: the first-run card, the remembered
// range and contributor, the anchored week and the timeline.
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useIdentityStore } from "../stores/identityStore";
import { useTaskStore } from "../stores/taskStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import type { TaskSummary } from "../tasks/types";
import { CONTRIBUTOR_KEY, RANGE_KEY } from "./speedPrefs";
import { SpeedView } from "./SpeedView";

let shell: FakeShell;
let listed: TaskSummary[];

const daysAgo = (days: number, hour = 12) => {
  const now = new Date();
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() - days, hour).toISOString();
};
const shipped = (id: string, days: number, fields: Partial<TaskSummary> = {}): TaskSummary => ({
  id,
  title: `Title ${id}`,
  stage: "release",
  status: "completed",
  type: "task",
  createdAt: daysAgo(days, 9),
  updatedAt: daysAgo(days),
  totalPhases: 2,
  sizePoints: 3,
  sizeBucket: "M",
  ...fields,
});

async function showView() {
  render(<SpeedView />);
  await waitFor(() => expect(shell.sent("list_tasks").length).toBeGreaterThan(0));
  await shell.quiet();
}

const group = (name: string) => screen.getByRole("group", { name });

beforeEach(() => {
  localStorage.clear();
  shell = new FakeShell();
  installBridge();
  listed = [];
  shell.on("list_tasks", () => listed).on("resolve_github_identity", () => new CommandFailure("no handle"));
});

afterEach(() => {
  cleanup();
  useTaskStore.getState().reset();
  useIdentityStore.getState().reset();
  useAppStore.setState({ openTabs: [], activeTabId: null });
  FakeShell.uninstall();
});

describe("speed view", () => {
  it("shows the first-run card over a sample while fewer than three tasks are completed, even with some in range", async () => {
    listed = [shipped("a", 1), shipped("b", 2), shipped("c", 3, { status: "active" })];
    await showView();
    expect(screen.getByText("Ship 3 tasks to start collecting statistics")).toBeTruthy();
    const bar = screen.getByRole("progressbar", { name: "Tasks shipped toward unlocking statistics" });
    expect([bar.getAttribute("aria-valuenow"), bar.getAttribute("aria-valuemax")]).toEqual(["2", "3"]);
    expect(screen.getByText("2 of 3 tasks shipped to start collecting statistics")).toBeTruthy();
    // The sample is there for the eye only.
    expect(screen.queryByRole("group", { name: /^Total points/ })).toBeNull();
    expect(document.querySelector("[inert]")?.textContent).toContain("Sample s14");
    expect(screen.getByRole("status").textContent).toBe(
      "Set your GitHub handle in Settings so korvane can credit you on tasks.",
    );
    expect(shell.sent("resolve_github_identity")).toHaveLength(1);
  });

  it("unlocked, shows the figures of the stored range; a week anchors the timeline and clears again", async () => {
    listed = [
      shipped("a", 0),
      shipped("b", 0, { type: "bug", sizePoints: 5, sizeBucket: "L" }),
      shipped("c", 7),
      shipped("old", 60),
    ];
    await showView();
    expect(group("Total points: 11")).toBeTruthy();
    expect(
      screen.getByRole("img", { name: /^Points and tasks over 2 weekly buckets\. Peak 8 points\.$/ }),
    ).toBeTruthy();
    expect(screen.getByText("last 30 days")).toBeTruthy();
    const weekly = screen.getByRole("table", { name: "Weekly breakdown" });
    const weekButtons = within(weekly).getAllByRole("button");
    expect(weekButtons).toHaveLength(2);
    const timelineRows = () =>
      within(screen.getByRole("table", { name: "Timeline" }))
        .getAllByRole("row")
        .slice(1);
    expect(timelineRows()).toHaveLength(3);

    // The newest week comes first; pressing it anchors it.
    fireEvent.click(weekButtons[0]);
    expect(weekButtons[0].getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByText(/^Showing week of .+ · 2 tasks$/)).toBeTruthy();
    expect(timelineRows()).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: "Show all in range" }));
    expect(timelineRows()).toHaveLength(3);

    fireEvent.click(within(timelineRows()[0]).getByRole("button"));
    expect(useAppStore.getState().openTabs[0]).toMatchObject({
      type: "task",
      title: expect.stringMatching(/^Title [ab]$/),
    });
  });

  it("stores the chosen range and contributor, reads them back, and says when nothing is in range", async () => {
    listed = [shipped("a", 40), shipped("b", 41), shipped("c", 42)];
    localStorage.setItem(RANGE_KEY, '{"kind":"preset","value":"7d"}');
    localStorage.setItem(CONTRIBUTOR_KEY, "me");
    await showView();
    expect(screen.getByText("no tasks shipped in this range by you")).toBeTruthy();
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Contributor filter" })).getByRole("radio", { name: "Everyone" }),
    );
    expect(localStorage.getItem(CONTRIBUTOR_KEY)).toBe("everyone");
    expect(screen.getByText("no tasks shipped in this range")).toBeTruthy();
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Range filter" })).getByRole("radio", { name: "90d" }),
    );
    expect(JSON.parse(localStorage.getItem(RANGE_KEY)!)).toEqual({ kind: "preset", value: "90d" });
    expect(group("Total points: 9")).toBeTruthy();
  });

  it("a custom range takes effect when a date field is left, swapped when From is after To", async () => {
    listed = [shipped("a", 40), shipped("b", 41), shipped("c", 5)];
    await showView();
    fireEvent.click(screen.getByRole("radio", { name: "Custom…" }));
    expect(JSON.parse(localStorage.getItem(RANGE_KEY)!)).toMatchObject({ kind: "custom" });
    const dates = within(screen.getByRole("group", { name: "Custom date range" }));
    const from = dates.getByLabelText("From");
    const to = dates.getByLabelText("To");
    const key = (iso: string) => {
      const d = new Date(iso);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    };
    fireEvent.change(from, { target: { value: key(daysAgo(39)) } });
    fireEvent.change(to, { target: { value: key(daysAgo(45)) } });
    // Held locally until the field is left.
    expect(JSON.parse(localStorage.getItem(RANGE_KEY)!).from).not.toBe(key(daysAgo(39)));
    fireEvent.blur(to);
    expect(JSON.parse(localStorage.getItem(RANGE_KEY)!)).toEqual({
      kind: "custom",
      from: key(daysAgo(39)),
      to: key(daysAgo(45)),
    });
    expect(group("Total points: 6")).toBeTruthy();
    expect(screen.getByText(`${key(daysAgo(39))} → ${key(daysAgo(45))}`)).toBeTruthy();
  });
});
