// Closing a task's tab over the real bridge: what its page fetched is let go and fetched afresh
// when the page opens again, while another task's and a working agent's stay.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { diffCacheKey, loadTaskDiff, resetTaskDiffs } from "../diff/diffCache";
import { resetAgentReplay, seedAgentReplay } from "../sessions/agentReplay";
import { cachedMockup, clearMockupCache, loadMockup } from "../stagePanes/design/mockupCache";
import { useAppStore, type Tab } from "../stores/appStore";
import { useStageRunStore, type StageRunStatus } from "../stores/stageRunStore";
import { FakeShell } from "../test/fakeShell";

const tab = (id: string): Tab => ({ id, title: id, type: "task" });
let shell: FakeShell;

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  shell.on("get_task_diff", ({ id }) => ({
    diffText: `diff --git a/${String(id)} b/${String(id)}\n`,
    baseBranch: "main",
  }));
  shell.on("read_design_mockup", ({ taskId }) => `<p>${String(taskId)}</p>`);
  shell.on("replay_agent_terminal", () => btoa("earlier output"));
  useAppStore.setState({ openTabs: [tab("kv-1"), tab("kv-2")], activeTabId: "kv-1" });
});
afterEach(async () => {
  resetTaskDiffs();
  clearMockupCache();
  resetAgentReplay();
  useStageRunStore.getState().reset();
  await shell.drain();
  FakeShell.uninstall();
});

const diffOf = (taskId: string) => loadTaskDiff(diffCacheKey(taskId, "r1", false), taskId, false);
const diffsAsked = (taskId: string) => shell.sent("get_task_diff").filter((call) => call.args.id === taskId).length;

describe("closing a task's tab", () => {
  it("forgets the task's diffs and mockups, so its page fetches them again, and keeps another task's", async () => {
    for (const taskId of ["kv-1", "kv-2"]) {
      await diffOf(taskId);
      await loadMockup(taskId, "home.html");
    }
    useAppStore.getState().closeTab("kv-1");
    expect(cachedMockup("kv-1", "home.html")).toBeUndefined();
    expect(cachedMockup("kv-2", "home.html")).toBe("<p>kv-2</p>");
    expect((await diffOf("kv-1")).files.map((file) => file.path)).toEqual(["kv-1"]);
    await diffOf("kv-2");
    expect([diffsAsked("kv-1"), diffsAsked("kv-2")]).toEqual([2, 1]);
  });

  it.each([
    ["completed", 2],
    ["running", 1],
  ] as const)(
    "asks again for the history of an agent whose run is %s: %i asks",
    async (status: StageRunStatus, asks) => {
      const hub = useStageRunStore.getState();
      hub.setStageExecution("kv-1", {
        taskId: "kv-1",
        stage: "scope",
        status,
        progress: 0,
        startedAt: "2026-01-01T00:00:00Z",
      });
      hub.setPtySession("kv-1", "s1");
      await seedAgentReplay("s1");
      expect(hub.getSessionBuffer("s1")?.data).toBe("earlier output");
      useAppStore.getState().closeTab("kv-1");
      await seedAgentReplay("s1");
      expect(shell.sent("replay_agent_terminal")).toHaveLength(asks);
      expect(useStageRunStore.getState().getSessionBuffer("s1")?.data).toBe("earlier output");
    },
  );
});
