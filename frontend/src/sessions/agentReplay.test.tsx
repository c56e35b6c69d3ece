// A page that binds an agent it did not start shows what the agent wrote before,
// once, ahead of what it hears live.
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useRunTerminalStore } from "../stores/runTerminalStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { FakeShell } from "../test/fakeShell";
import { missingBefore, resetAgentReplay, seedAgentReplay } from "./agentReplay";
import { useSessionHub } from "./useSessionHub";

const text64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));

describe("the kept history before the live text", () => {
  it.each([
    ["nothing heard live yet", "earlier\r\n", "", "earlier\r\n"],
    ["live text that the history already ends with", "earlier\r\nnow", "now", "earlier\r\n"],
    ["live text that goes on past the history", "earlier\r\nno", "now and more", "earlier\r\n"],
    ["live text the history does not hold", "earlier", "later", "earlier"],
    ["a repeated stretch is kept once at the end only", "abcabc", "abc", "abc"],
  ])("%s", (_case, history, live, missing) => {
    expect(missingBefore(history, live)).toBe(missing);
  });
});

describe("binding a running agent after a reload", () => {
  let shell: FakeShell;
  let listing: unknown[];

  beforeEach(() => {
    shell = new FakeShell();
    installBridge();
    resetAgentReplay();
    listing = [];
    shell.on("list_pty_sessions", () => listing).on("list_context_readings", () => ({}));
  });

  afterEach(async () => {
    cleanup();
    await shell.settle();
    useStageRunStore.getState().reset();
    useRunTerminalStore.getState().reset();
    FakeShell.uninstall();
  });

  async function mountHub() {
    function Root() {
      useSessionHub();
      return null;
    }
    render(<Root />);
    await act(() => shell.settle());
  }

  it("puts the agent's earlier output before the live output that came while it was fetched, and binds the task", async () => {
    listing = [
      { sessionId: "s1", taskId: "task-a", stage: "scope", status: "running" },
      { sessionId: "run-1", taskId: "task-a", stage: "run", status: "running", command: "npm test" },
    ];
    shell.on("replay_agent_terminal", ({ sessionId }) => {
      // The agent goes on writing while the page asks for what it wrote before.
      shell.emit("pty:output", { sessionId, data: text64("now") });
      return text64("welcome screen\r\nworking\r\nnow");
    });
    await mountHub();
    const hub = useStageRunStore.getState();
    expect(hub.getSessionBuffer("s1")?.data).toBe("welcome screen\r\nworking\r\nnow");
    expect(hub.ptySessions["task-a"]).toBe("s1");
    // A pane that mounts now replays the task's buffer, which holds the same.
    expect(hub.getPtyBuffer("task-a")?.data).toBe("welcome screen\r\nworking\r\nnow");
    expect(shell.sent("replay_agent_terminal").map((call) => call.args.sessionId)).toEqual(["s1"]);
  });

  it("asks once however many panes bind the session, and binds without history when the back end has none", async () => {
    shell.on("replay_agent_terminal", () => "");
    await Promise.all([seedAgentReplay("s2"), seedAgentReplay("s2")]);
    listing = [{ sessionId: "s2", taskId: "task-b", stage: "implementation", status: "running" }];
    await mountHub();
    expect(shell.sent("replay_agent_terminal")).toHaveLength(1);
    expect(useStageRunStore.getState().getSessionBuffer("s2")).toBeUndefined();
    expect(useStageRunStore.getState().ptySessions["task-b"]).toBe("s2");
  });
});
