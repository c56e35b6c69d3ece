// The title, type and Story Brief a chat's insights give a new task, and how recorded insights are read.
import { describe, expect, it } from "vitest";
import { knownInsights, type Insight } from "./insights";
import { proposedTaskTitle, storyBrief, taskTypeForSelection } from "./storyBrief";

const insight = (
  id: string,
  kind: Insight["kind"],
  title: string,
  summary = `${title} in short`,
  fileRefs: string[] = [],
): Insight => ({ id, kind, title, summary, fileRefs });

describe("the proposed task title", () => {
  it.each([
    ["Chat: Flaky login", "Flaky login"],
    ["Chat:", "New task"],
    ["chat:   Flaky login  ", "Flaky login"],
    ["CHAT:\tRetry budget", "Retry budget"],
    ["   ", "New task"],
    ["Login flakes on Chat: retry", "Login flakes on Chat: retry"],
    ["Chatter about logins", "Chatter about logins"],
  ])("%j proposes %j", (chatTitle, proposed) => {
    expect(proposedTaskTitle(chatTitle)).toBe(proposed);
  });
});

describe("the task type the selection suggests", () => {
  it.each([
    [[], "task"],
    [["finding", "decision"], "task"],
    [["finding", "proposed_action"], "improvement"],
    [["proposed_action", "bug", "finding"], "bug"],
    [["bug"], "bug"],
  ] as const)("%j gives %s", (kinds, type) => {
    expect(taskTypeForSelection(kinds.map((kind, index) => insight(`i${index}`, kind, kind)))).toBe(type);
  });
});

describe("the Story Brief", () => {
  const chat = { chatId: "c-42", title: "Chat: Flaky login", createdAt: "2026-03-01T10:00:00.000Z" };

  it("groups the insights by kind in the kinds' order, each in chat order, with their files", () => {
    const selected = [
      insight("b1", "bug", "Token expires early", "The refresh runs after expiry.", [
        "src/auth/token.ts",
        "src/auth/refresh.ts",
      ]),
      insight("f1", "finding", "Retries hide the failure", "Three retries mask the 401."),
      insight("b2", "bug", "Clock skew", "The server clock is ahead."),
      insight("p1", "proposed_action", "Refresh a minute early", "Renew at 59 minutes.", ["src/auth/refresh.ts"]),
    ];
    expect(storyBrief(chat, selected)).toBe(
      [
        "## Story Brief",
        "",
        "From chat: Chat: Flaky login (2026-03-01T10:00:00.000Z)",
        "",
        "### Findings",
        "",
        "- **Retries hide the failure** — Three retries mask the 401.",
        "",
        "### Proposed actions",
        "",
        "- **Refresh a minute early** — Renew at 59 minutes.",
        "  - Files: src/auth/refresh.ts",
        "",
        "### Bugs",
        "",
        "- **Token expires early** — The refresh runs after expiry.",
        "  - Files: src/auth/token.ts, src/auth/refresh.ts",
        "- **Clock skew** — The server clock is ahead.",
        "",
        "Originating chat: Chat: Flaky login (c-42)",
      ].join("\n"),
    );
  });

  it("with nothing selected keeps only its frame", () => {
    expect(storyBrief(chat, [])).toBe(
      "## Story Brief\n\nFrom chat: Chat: Flaky login (2026-03-01T10:00:00.000Z)\n\nOriginating chat: Chat: Flaky login (c-42)",
    );
  });
});

describe("reading recorded insights", () => {
  it("keeps the four kinds in recorded order, with missing texts empty and only real file paths", () => {
    const read = knownInsights([
      {
        id: "a",
        kind: "decision",
        title: "Use zustand",
        summary: "One store per area.",
        fileRefs: ["src/stores", "", 7, "  "],
      },
      { id: "b", kind: "musing", title: "Not a kind" },
      { id: "c", kind: "bug" },
      { kind: "finding", title: "No id" } as never,
      { id: "d", kind: "finding", title: "Files not a list", fileRefs: "src/a.ts" },
    ]);
    expect(read).toEqual([
      { id: "a", kind: "decision", title: "Use zustand", summary: "One store per area.", fileRefs: ["src/stores"] },
      { id: "c", kind: "bug", title: "", summary: "", fileRefs: [] },
      { id: "d", kind: "finding", title: "Files not a list", summary: "", fileRefs: [] },
    ]);
  });
});
