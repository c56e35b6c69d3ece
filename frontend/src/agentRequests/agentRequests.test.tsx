// Requests that agents park on the builder: Mermaid checks, proposals and approvals.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { repairFlowchart } from "../diagram/repairFlowchart";
import { setMermaidLoader, type MermaidRenderer } from "../diagram/renderMermaid";
import { useApprovalQueueStore } from "../stores/approvalQueueStore";
import { useProposalQueueStore } from "../stores/proposalQueueStore";
import { useToastStore } from "../stores/toastStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { ApprovalDialog } from "./ApprovalDialog";
import { useAgentRequests } from "./useAgentRequests";

describe("flowchart label repair", () => {
  it.each([
    ["flowchart TD\n  A[Start (v2)] --> B{Is it ok?}", 'flowchart TD\n  A["Start (v2)"] --> B{"Is it ok?"}'],
    ["graph LR\n  A -->|yes/no| B", "graph LR\n  A -->|yes/no| B"],
    ["graph LR\n  A -->|don't| B", 'graph LR\n  A -->|"don\'t"| B'],
    ['flowchart TD\n  A[say "hi"!]', 'flowchart TD\n  A["say #quot;hi#quot;!"]'],
    ['flowchart TD\n  A["already (quoted)"]', 'flowchart TD\n  A["already (quoted)"]'],
    [
      "flowchart TD\n  style A fill:#f9f\n  classDef warn fill:#fee",
      "flowchart TD\n  style A fill:#f9f\n  classDef warn fill:#fee",
    ],
    ["flowchart TD\n  A{{hex (x)}} --> B((round: ok))", "flowchart TD\n  A{{hex (x)}} --> B((round: ok))"],
    ["flowchart TD\n  A[[sub [nested] one]]", 'flowchart TD\n  A[["sub [nested] one"]]'],
    [
      "---\ntitle: x (y)\n---\n%% note\nflowchart TD\n  A[a, b]",
      '---\ntitle: x (y)\n---\n%% note\nflowchart TD\n  A["a, b"]',
    ],
    ["sequenceDiagram\n  A->>B: hi (there)", "sequenceDiagram\n  A->>B: hi (there)"],
    ["   ", "   "],
  ])("%j", (source, repaired) => {
    expect(repairFlowchart(source)).toBe(repaired);
  });
});

describe("mounted agent requests", () => {
  let shell: FakeShell;
  let rendered: string[];
  let renderFailure: unknown;

  beforeEach(() => {
    shell = new FakeShell();
    installBridge();
    rendered = [];
    renderFailure = null;
    shell.on("report_mermaid_validation", () => null);
    const renderer: MermaidRenderer = {
      initialize: () => {},
      render: async (id, source) => {
        // The renderer leaves scratch elements behind, as the real one does.
        for (const scratch of [id, `d${id}`]) {
          const element = document.createElement("div");
          element.id = scratch;
          document.body.appendChild(element);
        }
        rendered.push(source);
        if (renderFailure !== null) throw renderFailure;
        return { svg: "<svg/>" };
      },
    };
    setMermaidLoader(async () => renderer);
  });
  afterEach(async () => {
    cleanup();
    await shell.drain();
    setMermaidLoader(null);
    useProposalQueueStore.getState().reset();
    useApprovalQueueStore.getState().reset();
    useToastStore.setState({ toasts: [] });
    FakeShell.uninstall();
  });

  async function mount() {
    function Root() {
      useAgentRequests();
      return <ApprovalDialog />;
    }
    render(<Root />);
    await shell.quiet();
  }

  it.each([
    ["a diagram that renders", null, { ok: true, error: null }],
    ["a rejection with an empty message", new Error("  "), { ok: false, error: "Mermaid render failed" }],
    ["a rejection with a message", new Error(" Parse error on line 2 "), { ok: false, error: "Parse error on line 2" }],
  ])("answers %s", async (_, failure, answer) => {
    renderFailure = failure;
    await mount();
    act(() => shell.emit("mcp:validate-mermaid", { id: "req-1", source: "flowchart TD\n  A[x (y)]" }));
    await waitFor(() => {
      expect(shell.sent("report_mermaid_validation").map((p) => p.args)).toEqual([{ id: "req-1", ...answer }]);
      expect(rendered).toEqual(['flowchart TD\n  A["x (y)"]']);
      expect(document.querySelectorAll("[id^=mermaid-validate], [id^=dmermaid-validate]")).toHaveLength(0);
    });
  });

  it("queues a proposal once, however often it is delivered", async () => {
    await mount();
    const proposal = {
      requestId: "p-1",
      origin: "task",
      taskId: "t-1",
      agent: "scope",
      items: [{ title: "Split parser" }],
    };
    act(() => {
      shell.emit("mcp:propose-backlog-items", proposal);
      shell.emit("mcp:propose-backlog-items", proposal);
    });
    await waitFor(() =>
      expect(useProposalQueueStore.getState().queue).toEqual([
        {
          requestId: "p-1",
          provenance: { origin: "task", taskId: "t-1", agent: "scope" },
          items: [{ title: "Split parser" }],
        },
      ]),
    );
  });

  const approval = (requestId: string) => ({
    requestId,
    taskId: "t-9",
    action: "Delete the build folder",
    description: "rm -rf build",
    riskLevel: "high",
    context: "",
  });

  it("queues an approval once, however often it is delivered, so one answer ends it", async () => {
    shell.on("mcp_respond_approval", () => null);
    await mount();
    act(() => {
      shell.emit("mcp:approval-request", approval("a-1"));
      shell.emit("mcp:approval-request", approval("a-1"));
    });
    await waitFor(() =>
      expect(useApprovalQueueStore.getState().queue.map((request) => request.requestId)).toEqual(["a-1"]),
    );
    fireEvent.click(screen.getByRole("button", { name: "Approve" }));
    await waitFor(() => {
      expect(shell.sent("mcp_respond_approval")).toHaveLength(1);
      expect(screen.queryByRole("dialog")).toBeNull();
    });
  });

  it("asks for approval and answers a denial with the builder's reason, then shows the next request", async () => {
    shell.on("mcp_respond_approval", () => null);
    await mount();
    act(() => {
      shell.emit("mcp:approval-request", approval("a-1"));
      shell.emit("mcp:approval-request", { ...approval("a-2"), action: "Push to main" });
    });
    await waitFor(() => {
      expect(screen.getByRole("dialog", { name: "Agent requests approval" })).toBeTruthy();
      expect(screen.getByText("Delete the build folder")).toBeTruthy();
    });
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Reason (sent to the agent)"), { target: { value: "  keep the cache  " } });
    fireEvent.click(screen.getByRole("button", { name: "Deny" }));
    await waitFor(() => {
      expect(shell.sent("mcp_respond_approval").map((p) => p.args)).toEqual([
        { requestId: "a-1", approved: false, reason: "keep the cache" },
      ]);
      expect(screen.getByText("Push to main")).toBeTruthy();
      expect((screen.getByLabelText("Reason (sent to the agent)") as HTMLTextAreaElement).value).toBe("");
    });
    fireEvent.click(screen.getByRole("button", { name: "Approve" }));
    await waitFor(() => {
      expect(shell.sent("mcp_respond_approval")[1].args).toEqual({ requestId: "a-2", approved: true, reason: null });
      expect(screen.queryByRole("dialog")).toBeNull();
    });
  });

  it("keeps the request and shows the failure, unless the agent no longer waits", async () => {
    let failure = "Failed to lock pending approvals: poisoned";
    shell.on("mcp_respond_approval", () => new CommandFailure(failure));
    await mount();
    act(() => shell.emit("mcp:approval-request", approval("a-3")));
    fireEvent.click(await screen.findByRole("button", { name: "Approve" }));
    await waitFor(() => {
      expect(screen.getByRole("alert").textContent).toBe(failure);
      expect(useApprovalQueueStore.getState().queue).toHaveLength(1);
    });
    failure = "No pending approval for request_id: a-3";
    fireEvent.click(screen.getByRole("button", { name: "Approve" }));
    await waitFor(() => {
      expect(useApprovalQueueStore.getState().queue).toHaveLength(0);
      expect(useToastStore.getState().toasts.map((t) => t.variant)).toEqual(["info"]);
    });
  });
});
