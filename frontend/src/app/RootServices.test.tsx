// The application root mounts the window-wide engines once: agents' requests,
// notices and live sessions reach the builder without any view open.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useApprovalQueueStore } from "../stores/approvalQueueStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { useToastStore } from "../stores/toastStore";
import { FakeShell } from "../test/fakeShell";
import { App } from "./App";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  shell
    .on("get_initial_path", () => "/srv/project")
    .on("list_pty_sessions", () => [])
    .on("list_context_readings", () => ({}))
    .on("mcp_respond_approval", () => null);
});
afterEach(async () => {
  cleanup();
  await shell.drain();
  useApprovalQueueStore.getState().reset();
  useStageRunStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  FakeShell.uninstall();
});

describe("the application root", () => {
  it("answers an agent's approval request, shows toasts and follows stage sessions whatever view is shown", async () => {
    render(<App />);
    for (const event of ["mcp:approval-request", "korvane:sync-toast", "korvane:stage-started"])
      await act(() => shell.listening(event));
    act(() => {
      shell.emit("mcp:approval-request", {
        requestId: "r1",
        taskId: "t1",
        action: "Force-push the branch",
        description: "",
        riskLevel: "high",
        context: "",
      });
      shell.emit("korvane:sync-toast", { message: "Pulled 3 commits", severity: "success" });
      shell.emit("korvane:stage-started", { taskId: "t1", sessionId: "s1", stage: "scope" });
    });
    await waitFor(() => {
      expect(screen.getByText("Pulled 3 commits")).toBeTruthy();
      expect(useStageRunStore.getState().ptySessions.t1).toBe("s1");
    });
    fireEvent.click(screen.getByRole("button", { name: "Approve" }));
    await waitFor(() => {
      expect(shell.sent("mcp_respond_approval").map((p) => p.args)).toEqual([
        { requestId: "r1", approved: true, reason: null },
      ]);
      expect(screen.queryByRole("dialog", { name: "Agent requests approval" })).toBeNull();
    });
  });
});
