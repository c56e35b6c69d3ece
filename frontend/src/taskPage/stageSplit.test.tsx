// The stage split's kept share and the per-task view state it lives in.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useTaskViewStore } from "../stores/taskViewStore";
import { StageSplit } from "./StageSplit";
import { TerminalFoldBar } from "./TerminalFoldBar";

afterEach(() => {
  cleanup();
  useTaskViewStore.setState({ viewingStages: {}, splitPercents: {}, terminalExpanded: {}, paneValues: {} });
});

const split = (taskId: string, stage: string) => (
  <StageSplit
    taskId={taskId}
    stage={stage}
    separatorLabel="Resize terminal and preview panels"
    terminal={<p>terminal</p>}
    document={<p>document</p>}
  />
);
const divider = () => screen.getByRole("separator", { name: "Resize terminal and preview panels" });

describe("the stage split", () => {
  it.each([
    ["scope", 40],
    ["implementation", 60],
    ["unknown", 40],
  ])("starts the %s terminal at its default share of %i per cent", (stage, share) => {
    render(split("t1", stage));
    expect(divider().getAttribute("aria-valuenow")).toBe(String(share));
    // The stylesheet sizes the terminal part from the container's custom property.
    expect(screen.getByTestId("stage-split").style.getPropertyValue("--split-percent")).toBe(`${share}%`);
  });

  it("keeps a moved divider per task and stage, within the bounds of a drag", () => {
    render(split("t1", "scope"));
    for (let i = 0; i < 40; i++) fireEvent.keyDown(divider(), { key: "ArrowRight" });
    // Without a measured width the bounds are 30 and 80 per cent.
    expect(useTaskViewStore.getState().splitPercents).toEqual({ "t1:scope": 80 });
    cleanup();
    render(split("t1", "design"));
    expect(divider().getAttribute("aria-valuenow")).toBe("40");
  });

  it("folds the terminal per task, open at first", () => {
    render(<TerminalFoldBar taskId="t1" label="Scoping..." tone="running" />);
    const bar = screen.getByRole("button", { name: "Scoping..." });
    expect(bar.getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(bar);
    expect([bar.getAttribute("aria-expanded"), useTaskViewStore.getState().terminalExpanded]).toEqual([
      "false",
      { t1: false },
    ]);
  });
});

describe("closing a task's tab", () => {
  it("forgets that task's view state and nothing of another task's", () => {
    const store = useTaskViewStore.getState();
    for (const task of ["t1", "t10"]) {
      store.setViewingStage(task, "scope");
      store.setSplitPercent(task, "review", 55);
      store.setTerminalExpanded(task, false);
      store.setPaneValue("technicalDetailExpanded", task, true);
    }
    useTaskViewStore.getState().clearTask("t1");
    const { viewingStages, splitPercents, terminalExpanded, paneValues } = useTaskViewStore.getState();
    expect({ viewingStages, splitPercents, terminalExpanded, paneValues }).toEqual({
      viewingStages: { t10: "scope" },
      splitPercents: { "t10:review": 55 },
      terminalExpanded: { t10: false },
      paneValues: { technicalDetailExpanded: { t10: true } },
    });
  });
});
