// Answers that the back end gives for the project a builder just left do not land in the next one.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { FakeShell } from "../test/fakeShell";
import { useAppStore } from "./appStore";
import { useBacklogStore } from "./backlogStore";
import { useMemoryStore } from "./memoryStore";

let shell: FakeShell;

/** What a project switch does to these stores while a call is on its way. */
function switchProject(): void {
  useAppStore.setState({ projectPath: "/projects/next" });
  useBacklogStore.getState().reset();
  useMemoryStore.getState().reset();
}

const entry = (id: string, summary: string) => ({
  id,
  file: "project-facts.md",
  category: "project-facts",
  categoryLabel: "Project facts",
  summary,
  content: "",
  importance: 3,
  archived: false,
});

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  useAppStore.setState({ projectPath: "/projects/first" });
  shell
    .on("list_memory_entries", () => [])
    .on("get_memory_health", () => ({ categories: [] }))
    .on("get_recent_memory_reads", () => [])
    .on("get_consolidation_failures", () => [])
    .on("detect_external_edits", () => []);
});

afterEach(() => {
  useBacklogStore.getState().reset();
  useMemoryStore.getState().reset();
  useAppStore.setState({ projectPath: null });
  FakeShell.uninstall();
});

describe("an answer for the project left behind", () => {
  it("does not refill the backlog, nor hold its loading flag", async () => {
    shell.on("list_backlog_items", () => {
      switchProject();
      return [{ id: "old-item", title: "From the first project" }];
    });
    await useBacklogStore.getState().refresh();
    expect(useBacklogStore.getState().items).toEqual({});
    expect(useBacklogStore.getState().loading).toBe(false);

    // The next project's own refresh fills it as before.
    shell.on("list_backlog_items", () => [{ id: "new-item", title: "From the next project" }]);
    await useBacklogStore.getState().refresh();
    expect(Object.keys(useBacklogStore.getState().items)).toEqual(["new-item"]);
  });

  it.each([
    ["an edit", "update_memory_entry", () => useMemoryStore.getState().updateEntry({ id: "m1", summary: "Edited" })],
    [
      "a supersede",
      "supersede_memory_entry",
      () => useMemoryStore.getState().supersedeEntry({ oldId: "m1", summary: "Successor", content: "", importance: 3 }),
    ],
  ])("of %s writes nothing into the memory store", async (_what, command, act) => {
    await useMemoryStore.getState().loadAll();
    shell.on(command, () => {
      switchProject();
      return entry(command === "supersede_memory_entry" ? "m2" : "m1", "Answer for the first project");
    });
    await act();
    expect(useMemoryStore.getState().entries).toEqual({});
    expect(useMemoryStore.getState().selectedEntryId).toBeNull();
  });
});
