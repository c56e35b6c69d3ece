// Proposed work review: the rules that turn an agent's proposal into drafts and back into an
// answer, and the dialog over the real stores, event layer and bridge.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAgentRequests } from "../agentRequests/useAgentRequests";
import { installBridge } from "../bridge/bridge";
import { useBacklogStore } from "../stores/backlogStore";
import { useProposalQueueStore } from "../stores/proposalQueueStore";
import { useTaskStore } from "../stores/taskStore";
import { useToastStore } from "../stores/toastStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import {
  dependencyLabel,
  draftsFrom,
  footerState,
  groupDrafts,
  originDescriptor,
  provenanceLines,
  readRequest,
  resolutionOf,
  suggestionsOf,
  waitingLine,
  type ProposalDraft,
} from "./proposalModel";
import { ProposedWorkDialog } from "./ProposedWorkDialog";

const draft = (fields: Partial<ProposalDraft> = {}): ProposalDraft => ({
  ...draftsFrom([{ title: "Add undo" }])[0],
  ...fields,
});

describe("drafts from proposed items", () => {
  it("fills every missing field and reads only the known type and size choices", () => {
    const [bare, full, odd] = draftsFrom([
      {},
      {
        title: "Undo",
        description: "d",
        type: "bug",
        epic: "Editor",
        module: "core",
        size: "M",
        labels: ["ux", 3],
        reason: "r",
        key: "k1",
        depends_on: ["k0"],
      },
      { title: "x", type: "chore", size: "huge", labels: "ux" },
    ]);
    expect(bare).toEqual({
      localId: "0",
      keep: true,
      expanded: true,
      title: "",
      description: "",
      type: "task",
      epic: "",
      module: "",
      size: "",
      labels: [],
      reason: "",
      key: "",
      dependsOn: [],
    });
    expect(full).toMatchObject({
      localId: "1",
      expanded: false,
      type: "bug",
      size: "m",
      labels: ["ux"],
      dependsOn: ["k0"],
      key: "k1",
    });
    expect(odd).toMatchObject({ type: "task", size: "", labels: [] });
  });
});

describe("answer of a draft", () => {
  it.each([
    ["a dismissed draft carries nothing else", draft({ keep: false, title: "x" }), { keep: false }],
    [
      "blank optional fields are left out and the title is trimmed",
      draft({ title: "  Add undo ", epic: " ", module: "", size: "", reason: "  " }),
      { keep: true, title: "Add undo", description: "", type: "task", labels: [], key: "", dependsOn: [] },
    ],
    [
      "set fields are sent trimmed",
      draft({
        epic: " Editor ",
        module: "core ",
        size: "s",
        reason: " because ",
        labels: ["ux"],
        key: "k",
        dependsOn: ["b-1"],
        description: " keep me ",
      }),
      {
        keep: true,
        title: "Add undo",
        description: " keep me ",
        type: "task",
        epic: "Editor",
        module: "core",
        size: "s",
        labels: ["ux"],
        reason: "because",
        key: "k",
        dependsOn: ["b-1"],
      },
    ],
  ])("%s", (_, given, answer) => {
    expect(resolutionOf(given)).toEqual(answer);
  });
});

describe("footer selection rules", () => {
  it.each([
    [
      "two kept",
      [draft(), draft({ localId: "1" })],
      false,
      { kept: 2, label: "Save 2 items", primary: true, disabled: false },
    ],
    [
      "one kept",
      [draft(), draft({ localId: "1", keep: false })],
      false,
      { kept: 1, label: "Save 1 item", primary: true, disabled: false },
    ],
    [
      "none kept",
      [draft({ keep: false }), draft({ localId: "1", keep: false, title: "" })],
      false,
      { kept: 0, label: "Close", primary: false, disabled: false },
    ],
    [
      "a kept draft without a title",
      [draft(), draft({ localId: "1", title: "  " })],
      false,
      { kept: 2, label: "Save 2 items", primary: true, disabled: true },
    ],
    ["while saving", [draft()], true, { kept: 1, label: "Save 1 item", primary: true, disabled: true }],
  ])("%s", (_, drafts, saving, state) => {
    expect(footerState(drafts, saving)).toEqual(state);
  });

  it.each([
    [0, null],
    [1, "1 more proposal waiting"],
    [3, "3 more proposals waiting"],
  ])("%d more waiting reads %j", (waiting, line) => {
    expect(waitingLine(waiting)).toBe(line);
  });
});

describe("where a proposal comes from", () => {
  const request = (fields: Record<string, unknown>) =>
    readRequest({ requestId: "r", provenance: { agent: "implementer", ...fields }, items: [] });
  it.each([
    ["a chat", { origin: "chat", stage: "review" }, "Ada", ["Proposed by implementer during this chat"], "this chat"],
    [
      "a known task in a stage",
      { origin: "task", taskId: "t1", stage: "implementation" },
      "Undo",
      ["Captured by implementer", "during task “Undo” (implementation)"],
      'task "Undo" (implementation)',
    ],
    [
      "an unknown task",
      { origin: "task", taskId: "t9", stage: null },
      undefined,
      ["Captured by implementer", "during this task"],
      "this task",
    ],
  ])("%s", (_, fields, title, lines, descriptor) => {
    expect(provenanceLines(request(fields), title)).toEqual(lines);
    expect(originDescriptor(request(fields), title)).toBe(descriptor);
  });
});

describe("grouping and dependencies", () => {
  it("groups by the proposed epic in order of first appearance, whatever the drafts' edited epics", () => {
    const items = [{ epic: " Editor" }, {}, { epic: "Editor " }, { epic: "Sync" }];
    const drafts = draftsFrom(items).map((entry) => ({ ...entry, epic: "Moved" }));
    expect(groupDrafts(drafts, items).map((group) => [group.epic, group.drafts.map((entry) => entry.localId)])).toEqual(
      [
        ["Editor", ["0", "2"]],
        ["Unassigned", ["1"]],
        ["Sync", ["3"]],
      ],
    );
  });

  it.each([
    ["a sibling's key, by its edited title", "k1", "Renamed"],
    ["a sibling with a blank title, by the key", "k2", "k2"],
    ["a backlog item, by its title", "b-1", "Old idea"],
    ["an untitled backlog item, by its id", "b-2", "b-2"],
    ["anything else, as it is", "zz", "zz"],
  ])("a dependency on %s", (_, id, label) => {
    const drafts = [
      draft({ key: "k1", title: " Renamed " }),
      draft({ localId: "1", key: "k2", title: " " }),
      draft({ localId: "2", key: "" }),
    ];
    expect(
      dependencyLabel(id, drafts, { "b-1": { id: "b-1", title: "Old idea" }, "b-2": { id: "b-2", title: " " } }),
    ).toBe(label);
  });

  it("suggests the sorted distinct non-blank values of the backlog", () => {
    const items = [
      { epic: "Sync", labels: ["ux", " "] },
      { epic: " Editor " },
      { epic: "Sync", labels: ["api", "ux"] },
      { epic: 4 },
    ];
    expect(suggestionsOf(items, "epic")).toEqual(["Editor", "Sync"]);
    expect(suggestionsOf(items, "labels")).toEqual(["api", "ux"]);
  });
});

describe("review proposed work dialog", () => {
  let shell: FakeShell;
  let answers: Record<string, unknown>[];
  let reply: unknown;

  const proposal = (requestId: string, items: Record<string, unknown>[], fields: Record<string, unknown> = {}) => ({
    requestId,
    origin: "task",
    taskId: "t1",
    chatSessionId: null,
    agent: "implementer",
    stage: "implementation",
    reason: "Found while building",
    items,
    ...fields,
  });
  const three = [
    { title: "Add undo", epic: "Editor", key: "undo", reason: "Users lose edits" },
    { title: "Redo", epic: "Editor", key: "redo", depends_on: ["undo", "b-7"] },
    { title: "Sync badge", epic: "Sync" },
  ];

  beforeEach(() => {
    shell = new FakeShell();
    installBridge();
    answers = [];
    reply = [];
    shell.on("mcp_respond_proposal", (args) => {
      answers.push(args);
      return typeof reply === "function" ? (reply as (args: Record<string, unknown>) => unknown)(args) : reply;
    });
    useTaskStore.setState({
      tasks: { t1: { id: "t1", title: "Offline editor", stage: "implementation", status: "active", type: "task" } },
    });
    useBacklogStore.setState({
      items: { "b-7": { id: "b-7", title: "Storage layer", epic: "Core", labels: ["infra"] } },
    });
  });
  afterEach(async () => {
    cleanup();
    await shell.drain();
    useProposalQueueStore.getState().reset();
    useBacklogStore.getState().reset();
    useTaskStore.getState().reset();
    useToastStore.setState({ toasts: [] });
    FakeShell.uninstall();
  });

  async function mount(...payloads: Record<string, unknown>[]) {
    function Root() {
      useAgentRequests();
      return <ProposedWorkDialog />;
    }
    render(<Root />);
    await act(() => shell.listening("mcp:propose-backlog-items"));
    for (const payload of payloads) act(() => shell.emit("mcp:propose-backlog-items", payload));
    await shell.quiet();
  }
  const dialog = () => screen.getByRole("dialog", { name: "Review proposed work" });
  const press = async (name: string | RegExp, within_: HTMLElement = dialog()) => {
    fireEvent.click(within(within_).getByRole("button", { name }));
    await shell.quiet();
  };
  const card = (name: string) => within(dialog()).getByRole("group", { name });

  it("shows nothing while no proposal waits", async () => {
    await mount();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows where the work comes from, the epics and the footer, and saves the kept items into the backlog", async () => {
    reply = [
      { id: "b-10", title: "Add undo" },
      { id: "b-11", title: "Redo" },
    ];
    await mount(proposal("r1", three), proposal("r2", [{ title: "Later" }]));
    const note = within(dialog()).getByRole("note", { name: "Proposal provenance" });
    expect(note.textContent).toBe(
      "Captured by implementerduring task “Offline editor” (implementation)“Found while building”",
    );
    expect(dialog().textContent).toContain("3 items proposed across 2 epics");
    expect(
      within(dialog())
        .getAllByRole("heading", { level: 3 })
        .map((heading) => heading.textContent),
    ).toEqual(["Editor", "Sync"]);
    expect(dialog().textContent).toContain("3 of 3 kept");
    expect(dialog().textContent).toContain("1 more proposal waiting");

    await press("Dismiss this item", card("Sync badge"));
    expect(within(card("Sync badge")).getByRole("button", { name: "Keep this item" }).dataset.word).toBe("Dismissed");
    expect(within(card("Sync badge")).queryByRole("button", { name: "Expand item" })).toBeNull();
    await press("Expand item", card("Redo"));
    const chips = within(card("Redo"))
      .getAllByRole("button", { name: /^Remove dependency/ })
      .map((chip) => chip.getAttribute("aria-label"));
    expect(chips).toEqual(["Remove dependency Add undo", "Remove dependency Storage layer"]);

    await press("Save 2 items");
    expect(answers).toEqual([
      {
        requestId: "r1",
        provenance: { agent: "implementer", originDescriptor: 'task "Offline editor" (implementation)' },
        items: [
          {
            keep: true,
            title: "Add undo",
            description: "",
            type: "task",
            epic: "Editor",
            labels: [],
            reason: "Users lose edits",
            key: "undo",
            dependsOn: [],
          },
          {
            keep: true,
            title: "Redo",
            description: "",
            type: "task",
            epic: "Editor",
            labels: [],
            key: "redo",
            dependsOn: ["undo", "b-7"],
          },
          { keep: false },
        ],
      },
    ]);
    expect(Object.keys(useBacklogStore.getState().items).sort()).toEqual(["b-10", "b-11", "b-7"]);
    // The next proposal follows with fresh drafts; with one item it has no epic heading or summary.
    expect(within(dialog()).getByRole("group", { name: "Later" })).toBeTruthy();
    expect(within(dialog()).queryByRole("heading", { level: 3 })).toBeNull();
    expect(dialog().textContent).not.toContain("items proposed across");
    expect(dialog().textContent).not.toContain("more proposal");
  });

  it("a dependency chip follows its sibling's edited title", async () => {
    await mount(proposal("r1", three));
    await press("Expand item", card("Add undo"));
    fireEvent.change(within(card("Add undo")).getByLabelText("Title"), { target: { value: "Undo history" } });
    await press("Expand item", card("Redo"));
    expect(within(card("Redo")).getByRole("button", { name: "Remove dependency Undo history" })).toBeTruthy();
  });

  it("an untitled item blocks saving until a title is typed, and its title field takes the focus", async () => {
    await mount(proposal("r1", [{ title: "Named" }, { description: "no name" }]));
    const untitled = card("Untitled item");
    await waitFor(() => expect(document.activeElement).toBe(within(untitled).getByLabelText("Title")));
    expect(within(untitled).getByRole("alert").textContent).toBe("A title is required to keep this item.");
    expect(within(dialog()).getByRole("button", { name: "Save 2 items" })).toHaveProperty("disabled", true);
    fireEvent.change(within(untitled).getByLabelText("Title"), { target: { value: "Now named" } });
    expect(within(dialog()).getByRole("button", { name: "Save 2 items" })).toHaveProperty("disabled", false);
  });

  it.each([
    [
      "'Dismiss all' then 'Close'",
      async () => {
        await press("Dismiss all");
        await press("Close");
      },
    ],
    [
      "'Cancel'",
      async () => {
        await press("Cancel");
      },
    ],
  ])("%s answers with every item dismissed", async (_, answer) => {
    await mount(proposal("r1", three));
    await answer();
    expect(answers.map((sent) => sent.items)).toEqual([[{ keep: false }, { keep: false }, { keep: false }]]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("sends one answer however often the button is pressed while it is on its way", async () => {
    await mount(proposal("r1", [{ title: "One" }]));
    shell.autoReply = false;
    const save = within(dialog()).getByRole("button", { name: "Save 1 item" });
    fireEvent.click(save);
    fireEvent.click(save);
    await act(() => shell.settleBeforeAbsence());
    fireEvent.click(within(dialog()).getByRole("button", { name: "Save 1 item" }));
    fireEvent.click(within(dialog()).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(shell.sent("mcp_respond_proposal")).toHaveLength(1));
    // A second answer would follow the first within a few turns.
    await act(() => shell.settleBeforeAbsence());
    const posted = shell.sent("mcp_respond_proposal");
    expect(posted).toHaveLength(1);
    expect(within(dialog()).getByRole("button", { name: "Save 1 item" })).toHaveProperty("disabled", true);
    act(() => shell.deliver([{ id: posted[0].id, ok: true, value: [{ id: "b-1", title: "One" }] }]));
    await waitFor(() => {
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(useProposalQueueStore.getState().queue).toEqual([]);
    });
  });

  it("after a failed save marks the kept drafts, and a draft un-kept then is sent dismissed", async () => {
    reply = new CommandFailure("Failed to write proposed backlog item: disk full");
    await mount(proposal("r1", three));
    await press("Dismiss this item", card("Sync badge"));
    await press("Save 2 items");
    for (const name of ["Add undo", "Redo"])
      expect(card(name).textContent).toContain("Creating this item failed. Try saving again.");
    expect(card("Sync badge").textContent).not.toContain("Creating this item failed");
    reply = [{ id: "b-10", title: "Add undo" }];
    await press("Dismiss this item", card("Redo"));
    await press("Save 1 item");
    expect(answers.map((sent) => (sent.items as { keep: boolean }[]).map((item) => item.keep))).toEqual([
      [true, true, false],
      [true, false, false],
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(useBacklogStore.getState().items["b-10"]).toEqual({ id: "b-10", title: "Add undo" });
  });

  it("edits labels: adds trimmed new ones once, removes by chip and by Backspace", async () => {
    await mount(proposal("r1", [{ title: "One", labels: ["ux"] }]));
    await press("Expand item", card("One"));
    const field = within(card("One")).getByRole("combobox", { name: "Add label" });
    for (const typed of ["  api ", "ux", "   "]) {
      fireEvent.change(field, { target: { value: typed } });
      fireEvent.keyDown(field, { key: "Enter" });
    }
    expect(
      within(card("One"))
        .getAllByRole("button", { name: /^Remove label/ })
        .map((chip) => chip.getAttribute("aria-label")),
    ).toEqual(["Remove label ux", "Remove label api"]);
    fireEvent.keyDown(field, { key: "Backspace" });
    await press("Remove label ux", card("One"));
    await press("Save 1 item");
    expect((answers[0].items as { labels: string[] }[])[0].labels).toEqual([]);
  });
});
