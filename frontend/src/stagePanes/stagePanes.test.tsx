// Each stage's pane, loaded on first use, is the one the tab shows: that stage's own pane
// once its code arrives, on the first mount and on a later one.
import { render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useTaskStore } from "../stores/taskStore";
import type { TaskRecord } from "../tasks/types";
import type { FakeShell } from "../test/fakeShell";
import { resetStagePane, stagePaneShell, taskSummary } from "../test/stagePaneShell";
import { paneForStage } from "./stagePanes";

let shell: FakeShell;
const task: TaskRecord = { id: "t1", title: "Saved drafts", stage: "release", status: "active", events: [] };

beforeEach(() => {
  shell = stagePaneShell({ t1: task });
  useTaskStore.setState({ tasks: { t1: taskSummary(task) }, hasLoadedOnce: true });
});

afterEach(() => resetStagePane(shell));

describe("stage panes loaded on first use", () => {
  it.each([
    ["scope", "scope"],
    ["design", "design"],
    ["architecture", "architecture"],
    ["implementation", "implementation"],
    ["review", "review"],
    ["release", "release"],
    ["triage", "implementation"],
  ])("the %s stage shows the %s pane", async (stage, shown) => {
    const Pane = paneForStage(stage);
    expect(paneForStage(stage)).toBe(Pane);
    const first = render(<Pane taskId="t1" stage={stage} readOnly />);
    expect((await screen.findByTestId("stage-pane")).getAttribute("data-stage")).toBe(shown);
    expect(screen.queryByTestId("stage-pane-loading")).toBeNull();
    first.unmount();
    render(<Pane taskId="t1" stage={stage} readOnly />);
    expect((await screen.findByTestId("stage-pane")).getAttribute("data-stage")).toBe(shown);
  });
});
