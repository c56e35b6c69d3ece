// The Git sync section against a stand-in shell, hosted the way the settings overlay hosts it: each
// change callback updates the configuration the section is given.
import { act, cleanup, fireEvent, render, screen, within, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../../bridge/bridge";
import { useSyncStatusStore, type SyncStatus } from "../../stores/syncStatusStore";
import { useToastStore } from "../../stores/toastStore";
import { CommandFailure, FakeShell } from "../../test/fakeShell";
import { assetPathError } from "./assetPaths";
import { GitSyncSection, type CompletionMode } from "./GitSyncSection";
import { outcomeBadge, outcomeDetail } from "./syncLog";

let shell: FakeShell;
let saved: [string, unknown][];
let existing: Set<string>;

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  saved = [];
  existing = new Set([".env"]);
  shell
    .on("list_repo_branches", () => ["main", "develop"])
    .on("get_repo_head_branch", () => "main")
    .on("path_exists", ({ path }) => ({ exists: existing.has(String(path)), isDir: false }))
    .on("get_sync_log", () => []);
});

afterEach(async () => {
  cleanup();
  await shell.drain();
  useSyncStatusStore.getState().reset();
  useToastStore.setState({ toasts: [] });
  FakeShell.uninstall();
});

function Host({
  initial,
  disabled = false,
  syncLogInitiallyOpen = false,
}: {
  initial: Record<string, unknown>;
  disabled?: boolean;
  syncLogInitiallyOpen?: boolean;
}) {
  const [config, setConfig] = useState<Record<string, unknown>>(initial);
  const change = (field: string) => (value: unknown) => {
    saved.push([field, value]);
    setConfig((c) => ({ ...c, defaults: { ...(c.defaults as object), [field]: value } }));
  };
  return (
    <GitSyncSection
      config={config}
      disabled={disabled}
      onWorktreeAssetsChange={change("worktreeAssets")}
      onBaseBranchChange={change("baseBranch")}
      onAutoPushChange={change("autoPushEnabled")}
      onCompletionModeChange={change("completionMode") as (mode: CompletionMode) => void}
      syncLogInitiallyOpen={syncLogInitiallyOpen}
    />
  );
}

async function renderSection(
  defaults: Record<string, unknown> = {},
  options: { disabled?: boolean; syncLogInitiallyOpen?: boolean } = {},
) {
  render(<Host initial={{ defaults }} {...options} />);
  await shell.quiet();
}

const status = (change: Partial<SyncStatus>) => act(() => useSyncStatusStore.getState().applyStatus(change));
const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant]);
const group = (name: string) => screen.getByRole("region", { name });

describe("sync mode and auto-push", () => {
  it.each([
    ["online", { kind: "online" }, "Online", false, false],
    ["paused", { kind: "paused" }, "Paused (no remote)", false, false],
    [
      "offline by the builder",
      { kind: "offline", reason: { kind: "userOverride" } },
      "Offline · userOverride",
      true,
      true,
    ],
    [
      "offline by the application",
      { kind: "offline", reason: { kind: "networkUnreachable" } },
      "Offline · networkUnreachable",
      false,
      true,
    ],
  ])("%s", async (_name, mode, text, offlineChecked, pushPaused) => {
    status({ mode });
    await renderSection({ baseBranch: " develop ", autoPushEnabled: true });
    expect(within(group("Sync mode")).getByText(text).tagName).toBe("STRONG");
    expect((screen.getByRole("checkbox", { name: "Offline mode" }) as HTMLInputElement).checked).toBe(offlineChecked);
    const push = screen.getByRole("checkbox", { name: "Push to develop automatically" }) as HTMLInputElement;
    expect([push.checked, push.disabled]).toEqual([true, pushPaused]);
    expect(group("Auto-push").textContent).toContain(
      pushPaused
        ? "Offline mode is on — auto-push is paused. Turn offline mode off above to control auto-push."
        : "When enabled, korvane pushes develop to origin after each artifact commit and on the sync poll. Leave off if your CI/CD pipeline runs on every push to develop.",
    );
  });

  it("names the base branch generically when none is configured, and saves the flag", async () => {
    await renderSection();
    const push = screen.getByRole("checkbox", { name: "Push to base branch automatically" });
    expect(group("Auto-push").textContent).toContain("When enabled, korvane pushes the base branch to origin");
    fireEvent.click(push);
    expect(saved).toEqual([["autoPushEnabled", true]]);
  });

  it("toggles offline mode through the back end, toasting the outcome", async () => {
    const answers: unknown[] = [null, new CommandFailure("No project open")];
    shell.on("set_offline_mode", () => answers.shift());
    await renderSection();
    const box = screen.getByRole("checkbox", { name: "Offline mode" });
    fireEvent.click(box);
    // Shown at once, before the status that confirms it arrives.
    expect([(box as HTMLInputElement).checked, (box as HTMLInputElement).disabled]).toEqual([true, true]);
    await waitFor(() => {
      expect(shell.sent("set_offline_mode").map((p) => p.args)).toEqual([{ enabled: true }]);
      expect(toasts()).toEqual([["Offline mode on", "success"]]);
      expect((box as HTMLInputElement).checked).toBe(true);
    });
    status({ mode: { kind: "offline", reason: { kind: "userOverride" } } });
    fireEvent.click(box);
    expect((box as HTMLInputElement).checked).toBe(false);
    await waitFor(() => {
      // The failed switch is rolled back to what the status says.
      expect((box as HTMLInputElement).checked).toBe(true);
      expect(shell.sent("set_offline_mode").map((p) => p.args)).toEqual([{ enabled: true }, { enabled: false }]);
      expect(toasts()).toEqual([
        ["Offline mode on", "success"],
        ["No project open", "error"],
      ]);
      expect((box as HTMLInputElement).disabled).toBe(false);
    });
  });
});

describe("completion mode", () => {
  it("shows merge when none is configured and saves a choice", async () => {
    await renderSection();
    const radios = within(screen.getByRole("radiogroup", { name: "When a task finishes" })).getAllByRole(
      "radio",
    ) as HTMLInputElement[];
    expect(radios.map((radio) => [radio.value, radio.checked])).toEqual([
      ["merge", true],
      ["pull_request", false],
    ]);
    expect(group("When a task finishes").textContent).toContain(
      "Open a pull requestkorvane opens a PR for you to review and merge.",
    );
    fireEvent.click(radios[1]);
    expect(saved).toEqual([["completionMode", "pull_request"]]);
    expect(radios[1].checked).toBe(true);
  });
});

describe("the base branch", () => {
  const field = () => screen.getByRole("combobox", { name: "Base branch" }) as HTMLInputElement;
  const type = (text: string) => fireEvent.change(field(), { target: { value: text } });

  it("shows the head branch without a configured one and saves nothing until an edit is committed", async () => {
    shell.on("get_repo_head_branch", () => "develop");
    await renderSection();
    expect(field().value).toBe("develop");
    expect(field().id).toBe("base-branch-input");
    expect(field().placeholder).toBe("main");
    fireEvent.blur(field());
    expect(saved).toEqual([]);
    type("main ");
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(saved).toEqual([["baseBranch", "main"]]);
    expect(field().value).toBe("main");
  });

  it("refuses an empty or unknown branch with an alert the field refers to, cleared by typing", async () => {
    await renderSection({ baseBranch: "main" });
    type("  ");
    fireEvent.blur(field());
    expect(screen.getByRole("alert").textContent).toBe(
      "Pick an existing branch — the starting branch cannot be empty.",
    );
    expect(field().getAttribute("aria-describedby")).toBe("base-branch-help base-branch-error");
    expect(screen.getByRole("alert").id).toBe("base-branch-error");
    type(" relase ");
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(screen.getByRole("alert").textContent).toBe(
      '"relase" is not a branch in this repo. Pick an existing branch.',
    );
    // An unchanged branch is no save.
    type("main");
    fireEvent.blur(field());
    expect(screen.queryByRole("alert")).toBeNull();
    expect(saved).toEqual([]);
  });

  it.each<[string, string, boolean, [string, unknown][], string[][]]>([
    ["a known branch is committed", " develop ", false, [["baseBranch", "develop"]], []],
    [
      "a branch committed on leaving the field is not committed again",
      "develop",
      true,
      [["baseBranch", "develop"]],
      [],
    ],
    ["the configured branch changes nothing", " main ", false, [], []],
    [
      "an unknown branch is refused in a toast",
      "relase",
      false,
      [],
      [['Base branch not saved. "relase" is not a branch in this repo. Pick an existing branch.', "error"]],
    ],
    [
      "an emptied field is refused in a toast",
      "  ",
      true,
      [],
      [["Base branch not saved. Pick an existing branch — the starting branch cannot be empty.", "error"]],
    ],
  ])("when the settings close with an edit in the field, %s", async (_case, text, blurFirst, committed, toasted) => {
    await renderSection({ baseBranch: "main" });
    type(text);
    if (blurFirst) fireEvent.blur(field());
    cleanup();
    expect(saved).toEqual(committed);
    expect(toasts()).toEqual(toasted);
  });

  it("accepts any non-empty branch when the repository's branches cannot be read", async () => {
    shell
      .on("list_repo_branches", () => new CommandFailure("git failed"))
      .on("get_repo_head_branch", () => new CommandFailure("detached"));
    await renderSection();
    expect(field().value).toBe("");
    type("release/next");
    fireEvent.blur(field());
    expect(saved).toEqual([["baseBranch", "release/next"]]);
  });
});

describe("worktree assets", () => {
  const add = () => fireEvent.click(screen.getByRole("button", { name: "Add file or folder" }));
  const pathField = () => screen.getByRole("textbox", { name: "Worktree asset path" }) as HTMLInputElement;
  const enter = (text: string, key: "Enter" | "blur" = "Enter") => {
    fireEvent.change(pathField(), { target: { value: text } });
    if (key === "Enter") fireEvent.keyDown(pathField(), { key: "Enter" });
    else fireEvent.blur(pathField());
  };
  const rows = () =>
    within(screen.getByRole("list", { name: "Worktree assets" }))
      .getAllByRole("listitem")
      .map((row) => row.textContent);

  it("starts with the empty-list text, and marks an added path the repository does not have yet", async () => {
    await renderSection();
    const assets = group("Worktree assets");
    expect(assets.textContent).toContain(
      "No files configured yet. New worktrees start clean. A gitignored .env at the project root is still carried over automatically if one exists.",
    );
    add();
    expect(screen.queryByRole("button", { name: "Add file or folder" })).toBeNull();
    expect(document.activeElement).toBe(pathField());
    enter(" .env.local ");
    await waitFor(() => {
      expect(saved).toEqual([["worktreeAssets", [".env.local"]]]);
      expect(shell.sent("path_exists").map((p) => p.args.path)).toEqual([".env.local"]);
      expect(rows()).toEqual([".env.local*"]);
      expect(assets.textContent).toContain("* Not found yet — copied if it exists when a worktree is created.");
      expect(within(assets).getByText("*").getAttribute("aria-hidden")).toBe("true");
    });

    add();
    enter(".env", "blur");
    await waitFor(() => expect(rows()).toEqual([".env.local*", ".env"]));
  });

  it.each([
    ["/etc/hosts", 'Enter a path relative to the repo root (no leading "/").'],
    ["a/../b", 'Path cannot contain "..".'],
  ])("refuses %s and keeps the row in editing", async (path, message) => {
    await renderSection();
    add();
    enter(path);
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(pathField().value).toBe(path);
    expect(saved).toEqual([]);
    fireEvent.change(pathField(), { target: { value: "a/b" } });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("edits a row in place: unchanged or duplicate paths change nothing, a new one replaces it and is checked", async () => {
    await renderSection({ worktreeAssets: ["config/local.json", ".env"] });
    // Paths from the configuration are not looked up.
    expect(shell.sent("path_exists")).toHaveLength(0);
    expect(rows()).toEqual(["config/local.json", ".env"]);
    fireEvent.click(screen.getByRole("button", { name: "config/local.json" }));
    expect(pathField().value).toBe("config/local.json");
    enter(".env");
    fireEvent.click(screen.getByRole("button", { name: "config/local.json" }));
    enter("config/local.json ");
    expect(saved).toEqual([]);

    fireEvent.click(screen.getByRole("button", { name: "config/local.json" }));
    enter("config/dev.json");
    await waitFor(() => {
      expect(saved).toEqual([["worktreeAssets", ["config/dev.json", ".env"]]]);
      expect(rows()).toEqual(["config/dev.json*", ".env"]);
    });

    // Escape leaves without saving, and an empty new row is no entry.
    fireEvent.click(screen.getByRole("button", { name: ".env" }));
    fireEvent.change(pathField(), { target: { value: "other" } });
    fireEvent.keyDown(pathField(), { key: "Escape" });
    add();
    enter("   ");
    fireEvent.click(screen.getByRole("button", { name: "Remove config/dev.json" }));
    expect(saved.slice(1)).toEqual([["worktreeAssets", [".env"]]]);
    expect(rows()).toEqual([".env"]);
  });

  it("counts a path as present when it cannot be looked up, and locks every control while disabled", async () => {
    shell.on("path_exists", () => new CommandFailure("refused"));
    await renderSection({ worktreeAssets: [".env"] });
    add();
    enter("secrets/dev.key");
    await waitFor(() => expect(rows()).toEqual([".env", "secrets/dev.key"]));
    cleanup();
    await renderSection({ worktreeAssets: [".env"] }, { disabled: true });
    const assets = group("Worktree assets");
    for (const name of [".env", "Remove .env", "Add file or folder"])
      expect(within(assets).getByRole("button", { name }).hasAttribute("disabled")).toBe(true);
  });
});

describe("asset path rules", () => {
  it.each([
    ["/etc/hosts", "leading"],
    ["\\\\server\\share", "leading"],
    ["a/../b", "dots"],
    ["..", "dots"],
    ["a\\..\\b", "dots"],
    ["a/b/..", "dots"],
    ["..env", null],
    ["a/..b/c", null],
    [".env.local", null],
    ["config/dev.json", null],
  ])("%s", (path, kind) => {
    const error = assetPathError(path);
    expect(error === null ? null : error.includes("leading") ? "leading" : "dots").toBe(kind);
  });
});

describe("tooling readiness", () => {
  const report = {
    overallOk: false,
    checkedAt: "2026-01-01T09:00:00Z",
    gitPresent: { kind: "pass" },
    remoteConfigured: { kind: "pass" },
    authAvailable: { kind: "pass" },
    pushAllowed: { kind: "fail", reason: { kind: "pushDenied" }, remediation: "Ask for write access." },
  };

  it("shows the badge, when it was last checked and the checks, and re-runs them", async () => {
    shell.on("run_readiness_probes", () => report);
    await renderSection();
    const readiness = group("Tooling readiness");
    expect(readiness.textContent).toContain("Not checked");
    expect(readiness.textContent).toContain("Last checked: never");
    status({ readiness: report });
    expect(readiness.textContent).toContain("Needs attention");
    // A readable local time ("Jan 1, 2026 · 10:00"), never the raw ISO text.
    const readable = /Last checked: [A-Z][a-z]{2} \d{1,2}, 20\d\d · \d{2}:\d{2}/;
    expect(readiness.textContent).toMatch(readable);
    expect(readiness.textContent).not.toContain("09:00:00Z");
    expect(within(readiness).getByRole("status").textContent).toBe("Next stepAsk for write access.");
    status({ readiness: report, lastCheckAt: "2026-07-01T10:30:00Z" });
    expect(readiness.textContent).toMatch(readable);
    expect(readiness.textContent).toContain("2026");
    expect(readiness.textContent).not.toContain("10:30:00Z");
    expect(readiness.textContent).not.toMatch(/Jan \d{1,2}, 2026/);

    fireEvent.click(within(readiness).getByRole("button", { name: "Re-run checks" }));
    expect(within(readiness).getByRole("button", { name: "Re-run checks" }).hasAttribute("disabled")).toBe(true);
    await waitFor(() => {
      expect(shell.sent("run_readiness_probes")).toHaveLength(1);
      expect(toasts()).toEqual([["Re-checked tooling", "success"]]);
    });
  });
});

describe("the sync log", () => {
  it.each([
    [{ kind: "synced", mergedCommits: 1, at: "t" }, "Pulled 1 commits", "success"],
    [{ kind: "alreadyUpToDate", at: "t" }, "Already up to date", "success"],
    [{ kind: "pushed", pushedCommits: 3, at: "t" }, "Pushed 3 commits", "success"],
    [{ kind: "committed", message: "korvane: save task", at: "t" }, "korvane: save task", "success"],
    [{ kind: "conflict", message: "CONFLICT in a.ts", conflictKind: "source", at: "t" }, "CONFLICT in a.ts", "error"],
    [{ kind: "pushFailed", reason: "rejected (non-fast-forward)", at: "t" }, "rejected (non-fast-forward)", "error"],
    [
      { kind: "hookFailed", hook: "pre-push", output: "lint failed", at: "t" },
      "pre-push hook failed: lint failed",
      "error",
    ],
    [{ kind: "softFailure", message: "network down", at: "t" }, "network down", "warning"],
    [
      { kind: "diverged", baseBranch: "main", ahead: 2, behind: 5, at: "t" },
      "Diverged from origin/main: 2 ahead, 5 behind",
      "warning",
    ],
    [{ kind: "saveBlocked", detail: "x", at: "t" }, '{"kind":"saveBlocked","detail":"x","at":"t"}', "default"],
    [
      {
        kind: "saveBlocked",
        detail: "error: gpg failed to sign the data; fatal: failed to write commit object",
        at: "2026-01-01T10:00:00Z",
      },
      '{"kind":"saveBlocked","detail":"error: gpg failed to sign the data; fatal: faile...',
      "default",
    ],
  ])("%j", (entry, detail, badge) => {
    expect(outcomeDetail(entry)).toBe(detail);
    expect(outcomeBadge(entry.kind)).toBe(badge);
  });

  it("opens from the section, lists outcomes newest first without the quiet ones, and reloads on every opening", async () => {
    const logs: unknown[] = [
      [
        { kind: "synced", mergedCommits: 1, at: "2026-01-01T10:00:00Z" },
        { kind: "alreadyUpToDate", at: "2026-01-01T10:01:00Z" },
        { kind: "pushed", pushedCommits: 2 },
      ],
      [{ kind: "alreadyUpToDate", at: "2026-01-01T10:05:00Z" }],
    ];
    shell.on("get_sync_log", () => logs.shift());
    await renderSection();
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Open sync log..." }));
    const dialog = screen.getByRole("dialog", { name: "Sync log" });
    expect(dialog.textContent).toContain("Loading...");
    expect(dialog.textContent).toContain(
      "The 50 most recent outcomes from the sync orchestrator. Reads from .korvane/sync-log.json.",
    );
    const table = await within(dialog).findByRole("table");
    expect(shell.sent("get_sync_log").map((p) => p.args)).toEqual([{ limit: 50 }]);
    expect(
      within(table)
        .getAllByRole("columnheader")
        .map((cell) => cell.textContent),
    ).toEqual(["Outcome", "Detail", "At"]);
    expect(
      within(table)
        .getAllByRole("row")
        .slice(1)
        .map((row) =>
          within(row)
            .getAllByRole("cell")
            .map((cell) => cell.textContent),
        ),
    ).toEqual([
      ["pushed", "Pushed 2 commits", ""],
      ["synced", "Pulled 1 commits", "2026-01-01T10:00:00Z"],
    ]);

    fireEvent.click(within(dialog).getByRole("button", { name: "Close" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Open sync log..." }));
    // The earlier entries are gone at once; the new answer has only quiet ones.
    expect(screen.getByRole("dialog", { name: "Sync log" }).querySelector("table")).toBeNull();
    await waitFor(() => {
      expect(screen.getByRole("dialog", { name: "Sync log" }).textContent).toContain("No outcomes recorded yet.");
      expect(shell.sent("get_sync_log")).toHaveLength(2);
    });
  });

  it("starts open when asked, and shows and toasts a failing load", async () => {
    shell.on("get_sync_log", () => new CommandFailure("No project open"));
    await renderSection({}, { syncLogInitiallyOpen: true });
    const dialog = screen.getByRole("dialog", { name: "Sync log" });
    expect(within(dialog).getByRole("alert").textContent).toBe("No project open");
    expect(toasts()).toEqual([["No project open", "error"]]);
  });
});
