// The creation dialog over the real stores and bridge: what each use sends, what it refuses
// before sending, and what a refusal of the back end leaves on screen.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PRESETS } from "../autonomy/gatePolicy";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useBacklogStore } from "../stores/backlogStore";
import { useTaskStore } from "../stores/taskStore";
import { useToastStore } from "../stores/toastStore";
import { DEFAULT_MODELS } from "../tasks/stages";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { NewTaskDialog } from "./NewTaskDialog";

let shell: FakeShell;
const onClose = vi.fn();
const created = { id: "kv-7", title: "Add dark mode", stage: "scope", status: "active", type: "task" };
const args = (command: string) => shell.sent(command).map((posted) => posted.args);
const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant]);
const dialog = () => screen.getByRole("dialog", { name: "Create task" });
const textArea = () => screen.getByRole("textbox", { name: "What do you want to build?" });
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const chosen = (group: string) =>
  within(screen.getByRole("radiogroup", { name: group })).getByRole("radio", { checked: true }).textContent;

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  onClose.mockReset();
  shell
    .on("create_task", () => created)
    .on("set_stage_models", () => created)
    .on("set_gate_policies", () => created)
    .on("start_stage_agent", () => ({ sessionId: "s1" }))
    .on("list_repo_branches", () => ["main", "develop"])
    .on("read_config", () => ({ defaults: { baseBranch: " develop " } }))
    .on("get_repo_head_branch", () => "main");
});

afterEach(async () => {
  cleanup();
  await shell.drain();
  useTaskStore.getState().reset();
  useBacklogStore.getState().reset();
  useAppStore.setState({ openTabs: [], activeTabId: null, view: "loading" });
  useToastStore.setState({ toasts: [] });
  FakeShell.uninstall();
});

async function type(field: HTMLElement, value: string) {
  fireEvent.change(field, { target: { value } });
  await shell.quiet();
}

describe("a new task", () => {
  it("creates it from the text, stores the options, opens its tab and starts its scope agent", async () => {
    render(<NewTaskDialog open onClose={onClose} defaultType="task" />);
    expect(dialog()).toBeTruthy();
    expect(button("Create").disabled).toBe(true);
    await type(textArea(), "   ");
    expect(button("Create").disabled).toBe(true);
    await type(textArea(), "  Add dark mode. It follows the system setting.\nToggle in the header.  ");
    fireEvent.click(within(screen.getByRole("radiogroup", { name: "Task type" })).getByRole("radio", { name: "Bug" }));
    expect(screen.getByText("Something is broken — reproduce it, fix it, and verify the fix.")).toBeTruthy();
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Task complexity" })).getByRole("radio", { name: "Hard" }),
    );
    fireEvent.click(button("Create"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    await waitFor(() => {
      expect(args("create_task")).toEqual([
        {
          title: "Add dark mode.",
          taskType: "bug",
          priority: null,
          source: null,
          sourceSystem: null,
          sourceId: null,
          sourceUrl: null,
          initialContext: "Add dark mode. It follows the system setting.\nToggle in the header.",
          images: [],
          baseBranchOverride: null,
        },
      ]);
      expect(args("set_stage_models")).toEqual([{ id: "kv-7", models: DEFAULT_MODELS.hard }]);
      // Every gate left on stop: nothing to store.
      expect(args("set_gate_policies")).toEqual([]);
      expect(useTaskStore.getState().tasks["kv-7"]).toMatchObject({ id: "kv-7", title: "Add dark mode" });
      expect(useAppStore.getState()).toMatchObject({
        activeTabId: "kv-7",
        openTabs: [{ id: "kv-7", title: "Add dark mode", type: "task" }],
      });
      expect(args("start_stage_agent")).toEqual([
        { taskId: "kv-7", stage: "scope", mode: null, resumeSessionId: null },
      ]);
    });
    // The scope agent starts with its model and gates already stored.
    const order = shell.posted.map((posted) => posted.cmd).filter((cmd) => cmd !== "plugin:event|listen");
    expect(order.indexOf("set_stage_models")).toBeLessThan(order.indexOf("start_stage_agent"));
  });

  it("sends the whole gate map once a preset or one gate lets a stage go on, and a model chosen by hand", async () => {
    render(<NewTaskDialog open onClose={onClose} />);
    await type(textArea(), "Export as CSV");
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Autonomy preset" })).getByRole("radio", { name: "Delegate" }),
    );
    fireEvent.click(button("Advanced"));
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Release gate policy" })).getByRole("radio", { name: "Auto" }),
    );
    fireEvent.change(screen.getByRole("combobox", { name: "Review" }), { target: { value: "haiku" } });
    expect(chosen("Autonomy preset")).toBe("Delegate");
    fireEvent.keyDown(screen.getByRole("radiogroup", { name: "Scope gate policy" }), { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(args("set_gate_policies")).toHaveLength(1));
    expect(args("set_gate_policies")[0]).toEqual({ id: "kv-7", policies: { ...PRESETS.delegate, release: "auto" } });
    expect(args("set_stage_models")[0]).toEqual({ id: "kv-7", models: { ...DEFAULT_MODELS.medium, review: "haiku" } });
  });

  it("keeps everything typed and chosen when create_task fails, shows why, and creates on the next try", async () => {
    shell.on("create_task", () => new CommandFailure("Failed to create task: the tasks folder is not writable"));
    render(<NewTaskDialog open onClose={onClose} />);
    await type(textArea(), "Add dark mode");
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Task type" })).getByRole("radio", { name: "Improvement" }),
    );
    fireEvent.click(button("Create"));
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Failed to create task: the tasks folder is not writable",
    );
    expect((textArea() as HTMLTextAreaElement).value).toBe("Add dark mode");
    expect(chosen("Task type")).toBe("Improvement");
    expect(button("Create").disabled).toBe(false);
    expect(onClose).not.toHaveBeenCalled();
    expect(args("start_stage_agent")).toEqual([]);
    expect(useAppStore.getState().openTabs).toEqual([]);

    shell.on("create_task", () => created);
    fireEvent.click(button("Create"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(args("create_task").map((sent) => sent.taskType)).toEqual(["improvement", "improvement"]);
  });

  it("is busy while it creates: the buttons are disabled and a second submit sends nothing", async () => {
    render(<NewTaskDialog open onClose={onClose} />);
    await type(textArea(), "Add dark mode");
    shell.autoReply = false;
    fireEvent.click(button("Create"));
    await waitFor(() => expect(button("Creating...").disabled).toBe(true));
    expect(button("Cancel").disabled).toBe(true);
    fireEvent.keyDown(textArea(), { key: "Enter", ctrlKey: true });
    fireEvent.click(button("Creating..."));
    // Escape does not close a dialog whose task is on its way.
    fireEvent.keyDown(dialog(), { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    expect(shell.sent("create_task")).toHaveLength(1);
    shell.autoReply = true;
    act(() => shell.deliver([{ id: shell.sent("create_task")[0].id, ok: true, value: created }]));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
  });

  it("refuses a base branch the repository lacks before sending, clears the refusal on typing, and names the default", async () => {
    render(<NewTaskDialog open onClose={onClose} />);
    await type(textArea(), "Add dark mode");
    fireEvent.click(button("Advanced"));
    // The section reads the branches and the configured default once it opens.
    await shell.quiet();
    const field = screen.getByRole("combobox", { name: "Base branch override" });
    expect(field.getAttribute("placeholder")).toBe("develop");
    expect(screen.getByText(/Leave blank to use the project default \(develop\)\./)).toBeTruthy();
    await type(field, "feature/nope");
    fireEvent.click(button("Create"));
    expect((await screen.findByRole("alert")).textContent).toBe(
      '"feature/nope" is not a branch in this repo. Pick an existing branch.',
    );
    expect(field.getAttribute("aria-invalid")).toBe("true");
    expect(shell.sent("create_task")).toEqual([]);
    await type(field, "develop");
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(button("Create"));
    await waitFor(() => expect(args("create_task")[0]?.baseBranchOverride).toBe("develop"));
  });

  it("warns when the options cannot be stored or the agent cannot start, and the task stays", async () => {
    shell
      .on("set_stage_models", () => new CommandFailure("disk full"))
      .on("set_gate_policies", () => new CommandFailure("disk full"))
      .on("start_stage_agent", () => new CommandFailure("Agent limit reached"));
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<NewTaskDialog open onClose={onClose} />);
    await type(textArea(), "Add dark mode");
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Autonomy preset" })).getByRole("radio", { name: "Autopilot" }),
    );
    fireEvent.click(button("Create"));
    await waitFor(() => expect(toasts()).toHaveLength(3));
    expect(toasts()).toEqual([
      ["Could not apply stage models — stages run on the default model", "warning"],
      ["Could not apply gate policies — gates default to stop", "warning"],
      ["Could not start scope agent: Agent limit reached", "warning"],
    ]);
    expect(errors.mock.calls.map((call) => String(call[0]).split(" ")[0])).toEqual([
      "[TaskCreationOptions]",
      "[TaskCreationOptions]",
    ]);
    expect(useAppStore.getState().activeTabId).toBe("kv-7");
  });

  it("takes the first image of a paste as an attachment, which can be removed, and leaves a text paste alone", async () => {
    render(<NewTaskDialog open onClose={onClose} />);
    await type(textArea(), "Fix the header");
    const image = (type: string, bytes: string) => {
      const file = new File([bytes], "clip", { type });
      return { kind: "file", type, getAsFile: () => file };
    };
    const text = fireEvent.paste(textArea(), {
      clipboardData: { items: [{ kind: "string", type: "text/plain", getAsFile: () => null }] },
    });
    expect(text).toBe(true);
    const taken = fireEvent.paste(textArea(), {
      clipboardData: { items: [image("image/jpeg", "one"), image("image/png", "two")] },
    });
    expect(taken).toBe(false);
    const strip = await screen.findByRole("list", { name: "Pasted images" });
    const thumbnails = within(strip).getAllByRole("img");
    expect(thumbnails.map((thumbnail) => thumbnail.getAttribute("alt"))).toEqual([
      expect.stringMatching(/^paste-[0-9a-f]{8}\.jpg$/),
    ]);
    fireEvent.paste(textArea(), { clipboardData: { items: [image("image/png", "three")] } });
    await waitFor(() => expect(within(strip).getAllByRole("img")).toHaveLength(2));
    const first = thumbnails[0].getAttribute("alt");
    fireEvent.click(screen.getByRole("button", { name: `Remove ${first}` }));
    fireEvent.click(button("Create"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(args("create_task")[0].images).toEqual([`data:image/png;base64,${btoa("three")}`]);
  });

  it("starts again from the seeds on each opening", async () => {
    const { rerender } = render(<NewTaskDialog open onClose={onClose} defaultType="bug" />);
    await type(textArea(), "Leftover");
    fireEvent.click(
      within(screen.getByRole("radiogroup", { name: "Task complexity" })).getByRole("radio", { name: "Epic" }),
    );
    rerender(<NewTaskDialog open={false} onClose={onClose} defaultType="bug" />);
    rerender(<NewTaskDialog open onClose={onClose} defaultType="bug" />);
    expect((textArea() as HTMLTextAreaElement).value).toBe("");
    expect([chosen("Task type"), chosen("Task complexity"), chosen("Autonomy preset")]).toEqual([
      "Bug",
      "Medium",
      "Drive",
    ]);
  });
});

describe("an imported issue", () => {
  const openImport = async () => {
    render(<NewTaskDialog open onClose={onClose} />);
    fireEvent.click(
      within(screen.getByRole("tablist", { name: "Creation mode" })).getByRole("tab", { name: "Import" }),
    );
    return screen.getByRole("textbox", { name: "Issue URL or ID" });
  };

  it("says which issue it read and imports it on Enter", async () => {
    shell.on("import_external", () => ({ ...created, title: "Importing 12 — scoping in progress" }));
    const field = await openImport();
    expect(button("Import").disabled).toBe(true);
    await type(field, "eng-12");
    expect(screen.queryByText(/issue detected/)).toBeNull();
    await type(field, "https://github.com/octo/repo/issues/12");
    expect(screen.getByText("GitHub issue detected -- 12")).toBeTruthy();
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(args("import_external")).toEqual([
      {
        sourceSystem: "github-issues",
        sourceId: "12",
        sourceUrl: "https://github.com/octo/repo/issues/12",
        externalTitle: null,
        taskType: "task",
        baseBranchOverride: null,
      },
    ]);
    expect(useAppStore.getState().openTabs).toEqual([
      { id: "kv-7", title: "Importing 12 — scoping in progress", type: "task" },
    ]);
    await waitFor(() =>
      expect(args("start_stage_agent")).toEqual([
        { taskId: "kv-7", stage: "scope", mode: null, resumeSessionId: null },
      ]),
    );
  });

  it("sends what it cannot read as an unknown system, shows a refusal under the field and clears it on editing", async () => {
    shell.on("import_external", () => new CommandFailure("Failed to import issue: not found"));
    const field = await openImport();
    await type(field, " internal ticket 4 ");
    fireEvent.click(button("Import"));
    expect((await screen.findByRole("alert")).textContent).toBe("Failed to import issue: not found");
    expect(args("import_external")[0]).toMatchObject({
      sourceSystem: "unknown",
      sourceId: "internal ticket 4",
      sourceUrl: null,
    });
    expect((field as HTMLInputElement).value).toBe(" internal ticket 4 ");
    expect(onClose).not.toHaveBeenCalled();
    await type(field, " internal ticket 45 ");
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("starting scoping from a backlog item", () => {
  const item = {
    id: "bli-3",
    title: "Dark mode",
    rawText: "dark mode pls",
    type: "improvement",
    size: "l",
    epic: "Theming",
    labels: ["ui", "a11y"],
  };

  it("seeds from the item, saves only what changed, promotes it and opens the task", async () => {
    useBacklogStore.setState({ items: { "bli-3": item } });
    shell
      .on("update_backlog_item", (sent) => ({ ...item, title: sent.title }))
      .on("promote_backlog_item", () => ({ ...created, id: "kv-8", title: "Dark theme" }));
    render(<NewTaskDialog open onClose={onClose} backlogItem={item} />);
    const scoping = screen.getByRole("dialog", { name: "Start scoping" });
    expect(within(scoping).queryByRole("tablist")).toBeNull();
    expect(scoping.textContent).toContain("The original backlog item is preserved with a Scoping badge.");
    const context = within(scoping).getByRole("region", { name: "Context that will be embedded" });
    expect([...context.querySelectorAll("li")].map((line) => line.textContent)).toEqual([
      "Epic: Theming",
      "Labels: ui, a11y",
      "Original paste (preserved verbatim)",
    ]);
    expect([chosen("Task type"), chosen("Task complexity")]).toEqual(["Improvement", "Hard"]);
    const title = screen.getByRole("textbox", { name: "Task title" });
    expect((title as HTMLTextAreaElement).value).toBe("Dark mode");
    await type(title, "Dark theme");
    fireEvent.click(button("Create"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(args("update_backlog_item")).toEqual([{ itemId: "bli-3", title: "Dark theme" }]);
    expect(useBacklogStore.getState().items["bli-3"].title).toBe("Dark theme");
    expect(args("promote_backlog_item")).toEqual([{ itemId: "bli-3", baseBranchOverride: null }]);
    expect(args("set_stage_models")).toEqual([{ id: "kv-8", models: DEFAULT_MODELS.hard }]);
    expect(toasts()).toEqual([["Promoted to kv-8", "success"]]);
    expect(useAppStore.getState().activeTabId).toBe("kv-8");
  });

  it("skips the edit when nothing changed and keeps the dialog open with the promotion's refusal", async () => {
    shell.on("promote_backlog_item", () => new CommandFailure("Backlog item already promoted to task kv-2"));
    render(<NewTaskDialog open onClose={onClose} backlogItem={item} />);
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Task title" }), { key: "Enter", metaKey: true });
    expect((await screen.findByRole("alert")).textContent).toBe("Backlog item already promoted to task kv-2");
    expect(shell.sent("update_backlog_item")).toEqual([]);
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog", { name: "Start scoping" })).toBeTruthy();
  });
});
