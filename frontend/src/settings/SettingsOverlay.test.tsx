// The settings overlay over the real stores and bridge, with a stand-in back end that keeps the
// configuration as a file would: each save must read it again and change only its own field.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import {
  NOT_STARTED,
  useDesignExtractionStore,
  useOpsRulesExtractionStore,
  useProfileExtractionStore,
} from "../stores/extractionStatusStores";
import { useIdentityStore } from "../stores/identityStore";
import { useToastStore } from "../stores/toastStore";
import { CommandFailure, FakeShell, type Posted } from "../test/fakeShell";
import type { GitSyncSectionProps } from "./gitSync/GitSyncSection";
import { SettingsOverlay } from "./SettingsOverlay";

// The Git sync section is its own component with its own tests; here it only shows what it was
// given and offers its four changes.
const gitSync = vi.hoisted(() => ({ props: null as GitSyncSectionProps | null }));
vi.mock("./gitSync/GitSyncSection", () => ({
  GitSyncSection: (props: GitSyncSectionProps) => {
    gitSync.props = props;
    return <p>sync section stand-in</p>;
  },
}));

type Config = Record<string, unknown>;

let shell: FakeShell;
let disk: Config;
let telemetry: { mode: string; sessionRecording: boolean };
let consent: Record<string, unknown>;

const BASE: Config = {
  version: "1",
  theme: "dark",
  repo: { name: "shop", languages: ["ts"], frameworks: null, testRunner: "vitest", runCommand: "pnpm dev", ciCd: null },
  defaults: {
    mode: "human-in-the-loop",
    baseBranch: "main",
    autoPushEnabled: false,
    offlineOverride: false,
    completionMode: "merge",
    worktreeAssets: [],
  },
  user: { githubHandle: null },
};

const RULES = {
  tier1ReadInspections: ["Bash(git status)", "Bash(git log:*)"],
  tier2ScopedFilesystem: ["Read(.korvane/**)"],
  tier3WorkflowWrites: ["Bash(git push)"],
  deny: ["Bash(rm -rf:*)", "Bash(git reset --hard:*)"],
};

const toasts = () => useToastStore.getState().toasts.map((toast) => [toast.message, toast.variant]);
const writes = () => shell.sent("write_config").map((posted) => posted.args.config as Config);
const tab = (name: string) => screen.getByRole("tab", { name });
const shownPanel = () => screen.getAllByRole("tabpanel").find((panel) => !panel.hidden)!;

beforeEach(() => {
  disk = structuredClone(BASE);
  telemetry = { mode: "standard", sessionRecording: true };
  consent = { status: "granted", claudeCodeDetected: true, settingsWritable: true };
  shell = new FakeShell()
    .on("read_config", () => structuredClone(disk))
    .on("write_config", (args) => {
      disk = structuredClone(args.config as Config);
      return null;
    })
    .on("get_permission_tier_rules", () => RULES)
    .on("resolve_github_identity", () => ({ handle: "ada", source: "gh-api" }))
    .on("get_profile_extraction_status", () => ({ status: "completed", completedAt: "2026-02-01T08:00:00Z" }))
    .on("get_ops_rules_extraction_status", () => ({ status: "not_started" }))
    .on("telemetry_get_recording_state", () => ({ ...telemetry }))
    .on("telemetry_set_mode", (args) => void (telemetry.mode = String(args.mode)))
    .on("telemetry_set_session_recording", (args) => void (telemetry.sessionRecording = args.enabled === true))
    .on("get_mcp_consent_status", () => ({ ...consent }))
    .on("grant_mcp_consent", () => void (consent.status = "granted"))
    .on("revoke_mcp_consent", () => void (consent.status = "revoked"));
  installBridge();
  gitSync.props = null;
  useAppStore.setState({
    view: "main",
    projectPath: "/home/ada/shop",
    repoInfo: { path: "/home/ada/shop", hasKorvane: true },
    settingsOpen: true,
    settingsInitialTarget: null,
  });
});

afterEach(async () => {
  cleanup();
  await shell.drain();
  FakeShell.uninstall();
  useToastStore.setState({ toasts: [] });
  useIdentityStore.getState().reset();
  for (const store of [useProfileExtractionStore, useDesignExtractionStore, useOpsRulesExtractionStore])
    store.getState().reset();
  useAppStore.setState({
    settingsOpen: false,
    settingsInitialTarget: null,
    openTabs: [],
    activeTabId: null,
    view: "loading",
    projectPath: null,
    repoInfo: null,
  });
});

/**
 * Holds every answer from now on. The returned pump answers what was asked for, round after
 * round as new calls follow, except the calls `keep` holds back; a later pump can release them.
 */
function holdReplies() {
  const from = shell.posted.length;
  const answered = new Set<number>();
  shell.autoReply = false;
  return async (keep: (posted: Posted) => boolean = () => false) => {
    for (;;) {
      // What the page asks for next, after the last answers, is posted by the time it is quiet.
      await shell.quiet();
      const due = shell.posted.slice(from).filter((posted) => !answered.has(posted.id) && !keep(posted));
      if (due.length === 0) return;
      act(() => {
        for (const posted of due) {
          answered.add(posted.id);
          shell.deliver([{ id: posted.id, ...shell.answer(posted.cmd, posted.args) }]);
        }
      });
    }
  };
}

/** The n-th call of a command so far, counted from 0. */
const nthCall = (posted: Posted, cmd: string, n: number) => posted.cmd === cmd && shell.sent(cmd).indexOf(posted) === n;

/** Hosts the overlay the way the workspace does: closing it unmounts it. */
function WhileOpen() {
  return useAppStore((s) => s.settingsOpen) ? <SettingsOverlay /> : null;
}

async function openOverlay(target: { section: string; openSyncLog: boolean } | null = null) {
  useAppStore.setState({ settingsOpen: true, settingsInitialTarget: target });
  const view = render(<SettingsOverlay />);
  await shell.quiet();
  return view;
}

describe("the frame", () => {
  it("opens on General with all five sections mounted and one shown, and walks the tabs with the arrow keys", async () => {
    await openOverlay();
    expect(screen.getByRole("dialog", { name: "Settings" })).toBeTruthy();
    const list = screen.getByRole("tablist", { name: "Settings sections" });
    expect(
      within(list)
        .getAllByRole("tab")
        .map((t) => t.textContent),
    ).toEqual(["General", "Git sync", "Privacy", "Permissions", "Danger zone"]);
    expect(tab("General").getAttribute("aria-selected")).toBe("true");
    expect(tab("Privacy").getAttribute("aria-controls")).toBe("settings-panel-privacy");
    expect(screen.getAllByRole("tabpanel", { hidden: true })).toHaveLength(5);
    expect(shownPanel().id).toBe("settings-panel-general");
    // The Git sync section is mounted while hidden, and told the configuration is editable.
    expect(gitSync.props).toMatchObject({ disabled: false, syncLogInitiallyOpen: false, config: BASE });
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "Close settings" })));
    fireEvent.keyDown(tab("General"), { key: "ArrowUp" });
    expect(shownPanel().id).toBe("settings-panel-danger");
    expect(document.activeElement).toBe(tab("Danger zone"));
    fireEvent.keyDown(tab("Danger zone"), { key: "ArrowDown" });
    expect(shownPanel().id).toBe("settings-panel-general");
  });

  it("opens on the target's section with the sync log asked for, and consumes the target", async () => {
    const { unmount } = await openOverlay({ section: "sync", openSyncLog: true });
    expect(tab("Git sync").getAttribute("aria-selected")).toBe("true");
    expect(gitSync.props?.syncLogInitiallyOpen).toBe(true);
    expect(useAppStore.getState().settingsInitialTarget).toBeNull();
    unmount();
    await openOverlay();
    expect(tab("General").getAttribute("aria-selected")).toBe("true");
    expect(gitSync.props?.syncLogInitiallyOpen).toBe(false);
  });

  it("keeps each section's state across switches, closes by its button, and Escape in a section's dialog closes that dialog only", async () => {
    await openOverlay();
    fireEvent.change(screen.getByRole("textbox", { name: "GitHub handle" }), { target: { value: "half typed" } });
    fireEvent.click(tab("Danger zone"));
    fireEvent.click(screen.getByRole("button", { name: "Reset settings" }));
    const reset = screen.getByRole("dialog", { name: "Reset settings" });
    fireEvent.keyDown(within(reset).getByRole("button", { name: "Cancel" }), { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Reset settings" })).toBeNull();
    expect(useAppStore.getState().settingsOpen).toBe(true);
    fireEvent.click(tab("General"));
    expect((screen.getByRole("textbox", { name: "GitHub handle" }) as HTMLInputElement).value).toBe("half typed");
    fireEvent.keyDown(screen.getByRole("button", { name: "Close settings" }), { key: "Escape" });
    expect(useAppStore.getState().settingsOpen).toBe(false);
    useAppStore.setState({ settingsOpen: true });
    fireEvent.click(screen.getByRole("button", { name: "Close settings" }));
    expect(useAppStore.getState().settingsOpen).toBe(false);
  });

  it("after a failed load keeps the configuration's controls off and the rest working", async () => {
    shell.on("read_config", () => new CommandFailure("Invalid config.yaml: line 3"));
    await openOverlay();
    expect(toasts()).toContainEqual(["Invalid config.yaml: line 3", "error"]);
    expect(screen.getByRole("textbox", { name: "Run command" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("textbox", { name: "GitHub handle" })).toHaveProperty("disabled", false);
    expect(gitSync.props?.disabled).toBe(true);
    fireEvent.click(tab("Permissions"));
    for (const name of ["Read-only inspections", "Scoped filesystem", "Workflow writes"])
      expect(screen.getByRole("switch", { name })).toHaveProperty("disabled", true);
    expect(screen.getByRole("radio", { name: "Off" })).toHaveProperty("disabled", false);
    fireEvent.click(tab("Privacy"));
    expect(screen.getByRole("radio", { name: "Minimal" })).toHaveProperty("disabled", false);
  });
});

describe("saving the configuration", () => {
  const runCommand = () => screen.getByRole("textbox", { name: "Run command" }) as HTMLInputElement;

  it("reads the stored configuration again and changes only its field, keeping a change made meanwhile", async () => {
    await openOverlay();
    expect(runCommand().value).toBe("pnpm dev");
    // An agent switches auto-push on while the overlay is open.
    disk = { ...disk, defaults: { ...(disk.defaults as Config), autoPushEnabled: true } };
    fireEvent.change(runCommand(), { target: { value: "  pnpm install && pnpm dev " } });
    fireEvent.blur(runCommand());
    await waitFor(() => {
      expect(writes()).toHaveLength(1);
      expect(disk).toEqual({
        ...BASE,
        repo: { ...(BASE.repo as Config), runCommand: "pnpm install && pnpm dev" },
        defaults: { ...(BASE.defaults as Config), autoPushEnabled: true },
      });
      expect(toasts()).toEqual([["Settings saved", "success"]]);
      // What is shown is what was written, the other change included.
      expect(gitSync.props?.config).toEqual(disk);
    });
    // The record the change was made on goes along, so the back end lays only the change over
    // the file as it stands when the save arrives (another window may save in between).
    expect(shell.sent("write_config")[0].args.loaded).toEqual({
      ...BASE,
      defaults: { ...(BASE.defaults as Config), autoPushEnabled: true },
    });
  });

  it("saves on Enter, stores an emptied command as none, and leaves an unchanged one alone", async () => {
    await openOverlay();
    fireEvent.change(runCommand(), { target: { value: " pnpm dev  " } });
    fireEvent.blur(runCommand());
    await act(() => shell.settleBeforeAbsence());
    expect(writes()).toEqual([]);
    fireEvent.change(runCommand(), { target: { value: "   " } });
    fireEvent.keyDown(runCommand(), { key: "Enter" });
    await waitFor(() => {
      expect(writes().map((config) => (config.repo as Config).runCommand)).toEqual([null]);
      expect(runCommand().value).toBe("");
    });
  });

  it("on a failed write toasts the message and shows the stored value again", async () => {
    shell.on("write_config", () => new CommandFailure("runCommand is too long"));
    await openOverlay();
    fireEvent.change(runCommand(), { target: { value: "make serve" } });
    fireEvent.blur(runCommand());
    expect(runCommand().value).toBe("make serve");
    await waitFor(() => {
      expect(runCommand().value).toBe("pnpm dev");
      expect(toasts()).toEqual([["runCommand is too long", "error"]]);
    });
  });

  it.each<[string, (props: GitSyncSectionProps) => void, Config]>([
    ["the base branch", (p) => p.onBaseBranchChange("develop"), { baseBranch: "develop" }],
    ["auto-push", (p) => p.onAutoPushChange(true), { autoPushEnabled: true }],
    ["the completion mode", (p) => p.onCompletionModeChange("pull_request"), { completionMode: "pull_request" }],
    ["the worktree assets", (p) => p.onWorktreeAssetsChange([".env"]), { worktreeAssets: [".env"] }],
  ])("writes %s from the Git sync section into the stored defaults", async (_case, change, field) => {
    await openOverlay({ section: "sync", openSyncLog: false });
    disk = { ...disk, repo: { ...(disk.repo as Config), runCommand: "written by an agent" } };
    act(() => change(gitSync.props!));
    await waitFor(() =>
      expect(disk).toEqual({
        ...BASE,
        repo: { ...(BASE.repo as Config), runCommand: "written by an agent" },
        defaults: { ...(BASE.defaults as Config), ...field },
      }),
    );
  });

  it("starts a new defaults section when the stored configuration has none", async () => {
    await openOverlay();
    const { defaults: _gone, ...rest } = disk;
    disk = rest;
    act(() => gitSync.props!.onAutoPushChange(true));
    await waitFor(() =>
      expect(disk.defaults).toEqual({ mode: "human-in-the-loop", designTool: "pencil", autoPushEnabled: true }),
    );
  });

  it.each<[string, number[], Config, Config]>([
    [
      "neither fails",
      [],
      { baseBranch: "develop", autoPushEnabled: true },
      { baseBranch: "develop", autoPushEnabled: true },
    ],
    [
      "the first fails",
      [1],
      { baseBranch: "main", autoPushEnabled: true },
      { baseBranch: "main", autoPushEnabled: true },
    ],
    [
      "the second fails",
      [2],
      { baseBranch: "develop", autoPushEnabled: true },
      { baseBranch: "develop", autoPushEnabled: false },
    ],
    [
      "both fail",
      [1, 2],
      { baseBranch: "main", autoPushEnabled: true },
      { baseBranch: "main", autoPushEnabled: false },
    ],
  ])(
    "with two queued saves of which %s, shows only what is stored plus what is still on its way",
    async (_case, failing, afterFirst, atEnd) => {
      let writeCount = 0;
      shell.on("write_config", (args) => {
        writeCount += 1;
        if (failing.includes(writeCount)) return new CommandFailure("config.yaml is read-only");
        disk = structuredClone(args.config as Config);
        return null;
      });
      await openOverlay({ section: "sync", openSyncLog: false });
      const pump = holdReplies();
      act(() => {
        gitSync.props!.onBaseBranchChange("develop");
        gitSync.props!.onAutoPushChange(true);
      });
      expect(gitSync.props?.config?.defaults).toMatchObject({ baseBranch: "develop", autoPushEnabled: true });
      // The first save ends; the second has asked for the stored configuration but not had it yet.
      await pump((posted) => nthCall(posted, "read_config", 2));
      expect(writeCount).toBe(1);
      expect(gitSync.props?.config?.defaults).toMatchObject(afterFirst);
      await pump();
      expect(writeCount).toBe(2);
      expect(disk.defaults).toMatchObject(atEnd);
      expect(gitSync.props?.config).toEqual(disk);
      expect(toasts().filter(([, variant]) => variant === "error")).toHaveLength(failing.length);
    },
  );

  it("saves a run command still being typed when Escape closes the settings", async () => {
    useAppStore.setState({ settingsOpen: true, settingsInitialTarget: null });
    render(<WhileOpen />);
    await screen.findByRole("textbox", { name: "Run command" });
    fireEvent.change(runCommand(), { target: { value: "make serve" } });
    fireEvent.keyDown(runCommand(), { key: "Escape" });
    expect(useAppStore.getState().settingsOpen).toBe(false);
    expect(screen.queryByRole("dialog", { name: "Settings" })).toBeNull();
    await waitFor(() => {
      expect(writes().map((config) => (config.repo as Config).runCommand)).toEqual(["make serve"]);
      expect(toasts()).toEqual([["Settings saved", "success"]]);
    });
  });

  it("runs saves one after another, each on what the previous one wrote", async () => {
    await openOverlay();
    act(() => {
      gitSync.props!.onBaseBranchChange("develop");
      gitSync.props!.onAutoPushChange(true);
    });
    await waitFor(() => expect(disk.defaults).toMatchObject({ baseBranch: "develop", autoPushEnabled: true }));
  });
});

describe("the ecosystem grant", () => {
  const switchOf = (name: string) => screen.getByRole("switch", { name });

  it("counts a configuration without permissions as all tiers on, and switching one off writes all three", async () => {
    await openOverlay({ section: "permissions", openSyncLog: false });
    for (const name of ["Read-only inspections", "Scoped filesystem", "Workflow writes"])
      expect(switchOf(name).getAttribute("aria-checked")).toBe("true");
    fireEvent.click(switchOf("Scoped filesystem"));
    expect(switchOf("Scoped filesystem").getAttribute("aria-checked")).toBe("false");
    await waitFor(() =>
      expect(disk.permissions).toEqual({
        tier1ReadInspections: true,
        tier2ScopedFilesystem: false,
        tier3WorkflowWrites: true,
      }),
    );
  });

  it("with every tier off warns, audits no allow rule and keeps the deny list", async () => {
    disk.permissions = { tier1ReadInspections: false, tier2ScopedFilesystem: false, tier3WorkflowWrites: true };
    await openOverlay({ section: "permissions", openSyncLog: false });
    expect(screen.queryByText("Grant fully disabled. Agents will prompt on every command.")).toBeNull();
    expect(screen.queryByTestId("ecosystem-grant-audit-pane")).toBeNull();
    expect(screen.getByText("· 1 allow · 2 deny")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Audit grant" }));
    const pane = screen.getByTestId("ecosystem-grant-audit-pane");
    expect(within(pane).getByRole("group", { name: "ALLOW · 1 rule active" }).textContent).toContain("Bash(git push)");
    fireEvent.click(switchOf("Workflow writes"));
    await waitFor(() => {
      expect(screen.getByText("Grant fully disabled. Agents will prompt on every command.")).toBeTruthy();
      expect(within(pane).getByRole("group", { name: "ALLOW · 0 rules · all tiers disabled" }).textContent).toContain(
        "(no rules — all tiers disabled)",
      );
      expect(
        within(within(pane).getByRole("group", { name: "DENY · 2 rules · always on" }))
          .getAllByRole("listitem")
          .map((li) => li.textContent),
      ).toEqual(RULES.deny);
      expect(within(pane).queryByRole("searchbox", { name: "Filter rules" })).toBeNull();
      expect(disk.permissions).toEqual({
        tier1ReadInspections: false,
        tier2ScopedFilesystem: false,
        tier3WorkflowWrites: false,
      });
    });
  });

  it("filters a long audit and says when nothing matches; a missing rule list shows its alert", async () => {
    shell.on("get_permission_tier_rules", () => ({
      ...RULES,
      tier2ScopedFilesystem: Array.from({ length: 30 }, (_, i) => `Read(src/${i}/**)`),
    }));
    await openOverlay({ section: "permissions", openSyncLog: false });
    fireEvent.click(screen.getByRole("button", { name: "Audit grant" }));
    const filter = screen.getByRole("searchbox", { name: "Filter rules" });
    expect(filter.getAttribute("placeholder")).toBe("Filter rules (33 allow · 2 deny)");
    fireEvent.change(filter, { target: { value: "GIT " } });
    expect(screen.getByRole("group", { name: "ALLOW · 3 matches" })).toBeTruthy();
    expect(screen.getByRole("group", { name: "DENY · 1 match" })).toBeTruthy();
    fireEvent.change(filter, { target: { value: "Chmod" } });
    expect(screen.getByText('No rules match "chmod"')).toBeTruthy();
    expect(screen.queryAllByRole("group")).toEqual([]);
    cleanup();
    shell.on("get_permission_tier_rules", () => new CommandFailure("no rules"));
    await openOverlay({ section: "permissions", openSyncLog: false });
    fireEvent.click(screen.getByRole("button", { name: "Audit grant" }));
    expect(screen.getByRole("alert").textContent).toBe("Could not load tier rules from korvane.");
  });

  it("opens the agent CLI's settings file in a tab, closing the overlay", async () => {
    await openOverlay({ section: "permissions", openSyncLog: false });
    fireEvent.click(screen.getByRole("button", { name: ".claude/settings.json" }));
    expect(useAppStore.getState()).toMatchObject({ settingsOpen: false, activeTabId: ".claude/settings.json" });
    expect(useAppStore.getState().openTabs).toEqual([
      { id: ".claude/settings.json", title: "settings.json", type: "file" },
    ]);
  });
});

describe("MCP consent", () => {
  it("shows the stored choice, changes it and reads it again", async () => {
    await openOverlay({ section: "permissions", openSyncLog: false });
    const group = screen.getByRole("radiogroup", { name: "Claude Code integration" });
    expect((within(group).getByRole("radio", { name: "On" }) as HTMLInputElement).checked).toBe(true);
    fireEvent.click(within(group).getByRole("radio", { name: "Off" }));
    await waitFor(() => {
      expect(shell.sent("revoke_mcp_consent")).toHaveLength(1);
      expect(shell.sent("get_mcp_consent_status")).toHaveLength(2);
      expect((within(group).getByRole("radio", { name: "Off" }) as HTMLInputElement).checked).toBe(true);
      expect(toasts()).toEqual([["MCP permission revoked", "success"]]);
    });
  });

  it.each([
    ["a settings file that cannot be written", () => void (consent.settingsWritable = false)],
    ["a failed status", () => void shell.on("get_mcp_consent_status", () => new CommandFailure("unreadable"))],
  ])("is locked with its note for %s", async (_case, arrange) => {
    arrange();
    await openOverlay({ section: "permissions", openSyncLog: false });
    const group = screen.getByRole("radiogroup", { name: "Claude Code integration" });
    expect(within(group).getByRole("radio", { name: "On" })).toHaveProperty("disabled", true);
    expect(group.getAttribute("aria-describedby")).toBe("mcp-consent-info");
    expect(document.getElementById("mcp-consent-info")?.textContent).toBe(
      "Can't reach your Claude Code settings file. Fix it and reopen Settings to change this.",
    );
  });
});

describe("privacy", () => {
  const recordings = () => screen.getByRole("checkbox", { name: "Allow session recordings" }) as HTMLInputElement;

  it("in minimal mode unchecks and locks recordings without changing the stored preference", async () => {
    await openOverlay({ section: "privacy", openSyncLog: false });
    expect([recordings().checked, recordings().disabled]).toEqual([true, false]);
    fireEvent.click(screen.getByRole("radio", { name: "Minimal" }));
    await waitFor(() => {
      expect([recordings().checked, recordings().disabled]).toEqual([false, true]);
      expect(telemetry).toEqual({ mode: "minimal", sessionRecording: true });
    });
    fireEvent.click(screen.getByRole("radio", { name: "Standard" }));
    await waitFor(() => {
      expect([recordings().checked, recordings().disabled]).toEqual([true, false]);
      expect(toasts()).toEqual([
        ["Switched to Minimal mode", "success"],
        ["Switched to Standard mode", "success"],
      ]);
    });
    fireEvent.click(recordings());
    await waitFor(() => {
      expect(telemetry.sessionRecording).toBe(false);
      expect(toasts()).toHaveLength(2);
    });
  });

  it("puts the mode back when the change fails, and locks everything when the state cannot be read", async () => {
    shell.on("telemetry_set_mode", () => new CommandFailure("preferences are read-only"));
    await openOverlay({ section: "privacy", openSyncLog: false });
    fireEvent.click(screen.getByRole("radio", { name: "Minimal" }));
    expect((screen.getByRole("radio", { name: "Minimal" }) as HTMLInputElement).checked).toBe(true);
    await waitFor(() => {
      expect((screen.getByRole("radio", { name: "Standard" }) as HTMLInputElement).checked).toBe(true);
      expect(toasts()).toEqual([["preferences are read-only", "error"]]);
    });
    cleanup();
    shell.on("telemetry_get_recording_state", () => new CommandFailure("gone"));
    await openOverlay({ section: "privacy", openSyncLog: false });
    for (const name of ["Standard", "Minimal"])
      expect(screen.getByRole("radio", { name })).toHaveProperty("disabled", true);
    expect(recordings().disabled).toBe(true);
  });
});

describe("identity", () => {
  const field = () => screen.getByRole("textbox", { name: "GitHub handle" }) as HTMLInputElement;
  const save = () => screen.getByRole("button", { name: "Save" });

  it("shows where the handle came from, checks a typed one and saves it trimmed", async () => {
    let handle = { handle: "ada", source: "gh-api" };
    shell
      .on("resolve_github_identity", () => handle)
      .on("set_github_handle", (args) => {
        handle = { handle: String(args.handle), source: "config" };
        return handle.handle;
      });
    await openOverlay();
    expect(field().value).toBe("ada");
    expect(screen.getByText("GitHub CLI (gh)").tagName).toBe("CODE");
    expect(save()).toHaveProperty("disabled", true);
    fireEvent.change(field(), { target: { value: "ada lovelace" } });
    expect(screen.getByRole("alert").textContent).toBe(
      "GitHub usernames can't contain spaces — yours is one word, like gandalf-the-grey.",
    );
    fireEvent.change(field(), { target: { value: "ada--l" } });
    expect(screen.getByRole("alert").textContent).toBe("Use only letters, numbers, and single hyphens.");
    expect(save()).toHaveProperty("disabled", true);
    fireEvent.change(field(), { target: { value: " ada " } });
    expect(save()).toHaveProperty("disabled", true);
    fireEvent.change(field(), { target: { value: "  ada-l " } });
    fireEvent.keyDown(field(), { key: "Enter" });
    await waitFor(() => {
      expect(shell.sent("set_github_handle").map((p) => p.args)).toEqual([{ handle: "ada-l" }]);
      expect(toasts()).toEqual([["GitHub handle saved", "success"]]);
      expect(field().value).toBe("ada-l");
      expect(screen.getByText("set in korvane config")).toBeTruthy();
    });
  });

  it("after a save shows the saved handle even when the first lookup answers later with the old one", async () => {
    let handle: { handle: string; source: string } | null = null;
    shell
      // The first lookup goes through gh and answers with what it found before the save.
      .on("resolve_github_identity", () => handle ?? { handle: "ada", source: "gh-api" })
      .on("set_github_handle", (args) => {
        handle = { handle: String(args.handle), source: "config" };
        return handle.handle;
      });
    const pump = holdReplies();
    useAppStore.setState({ settingsOpen: true, settingsInitialTarget: null });
    render(<SettingsOverlay />);
    const firstLookup = (posted: Posted) => nthCall(posted, "resolve_github_identity", 0);
    await pump(firstLookup);
    expect(screen.getByText("Checking your GitHub identity...")).toBeTruthy();
    fireEvent.change(field(), { target: { value: "ada-l" } });
    fireEvent.click(save());
    await pump(firstLookup);
    expect(toasts()).toEqual([["GitHub handle saved", "success"]]);
    await pump();
    expect(shell.sent("resolve_github_identity")).toHaveLength(2);
    expect(field().value).toBe("ada-l");
    expect(screen.getByText("set in korvane config")).toBeTruthy();
  });

  it("tells how to set a handle when none was found", async () => {
    shell.on("resolve_github_identity", () => null);
    await openOverlay();
    expect(screen.getByText("No GitHub handle detected. To set one, either:")).toBeTruthy();
    expect(screen.getByText("gh auth login").tagName).toBe("CODE");
  });
});

describe("project setup", () => {
  it("shows the last refreshes and re-runs the profile after its confirmation", async () => {
    shell.on("start_profile_extraction", () => null);
    await openOverlay();
    expect(screen.getByText("Project rules last refreshed").nextSibling?.textContent).toBe("Not yet run");
    expect(screen.getByText("Project profile last refreshed").nextSibling?.textContent).toBe(
      new Date("2026-02-01T08:00:00Z").toLocaleString(),
    );
    fireEvent.click(screen.getByRole("button", { name: "Re-run project profile" }));
    const dialog = screen.getByRole("dialog", { name: "Re-run project profile?" });
    expect(dialog.textContent).toContain("This replaces your current project profile with newly extracted content.");
    fireEvent.click(within(dialog).getByRole("button", { name: "Re-run project profile" }));
    expect(screen.queryByRole("dialog", { name: "Re-run project profile?" })).toBeNull();
    await waitFor(() => {
      expect(shell.sent("start_profile_extraction")).toHaveLength(1);
      expect(useProfileExtractionStore.getState().revealOnComplete).toBe(true);
      expect(toasts()).toEqual([["Refreshing your project profile", "info"]]);
    });
    act(() => useProfileExtractionStore.getState().setStatus({ ...NOT_STARTED, status: "running" }));
    expect(screen.getByRole("button", { name: "Setting up..." })).toHaveProperty("disabled", true);
  });

  it("shows a design run that fails to start, and cancels without starting one", async () => {
    shell.on("start_design_extraction", () => new CommandFailure("Design extraction is already running"));
    await openOverlay();
    fireEvent.click(screen.getByRole("button", { name: "Re-run design system" }));
    fireEvent.click(
      within(screen.getByRole("dialog", { name: "Re-run design system?" })).getByRole("button", { name: "Cancel" }),
    );
    expect(shell.sent("start_design_extraction")).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Re-run design system" }));
    fireEvent.click(
      within(screen.getByRole("dialog", { name: "Re-run design system?" })).getByRole("button", {
        name: "Re-run design system",
      }),
    );
    await waitFor(() => expect(toasts()).toEqual([["Design extraction is already running", "error"]]));
  });

  it("opens config.yaml in a tab from the hint, closing the overlay", async () => {
    await openOverlay();
    fireEvent.click(screen.getByRole("button", { name: ".korvane/config.yaml" }));
    expect(useAppStore.getState()).toMatchObject({ settingsOpen: false, activeTabId: ".korvane/config.yaml" });
    expect(useAppStore.getState().openTabs[0]).toMatchObject({ title: "config.yaml", type: "file" });
  });
});

describe("danger zone", () => {
  it("resets to the configuration the back end answers", async () => {
    shell.on("reset_config", () => ({ ...BASE, repo: { ...(BASE.repo as Config), runCommand: null } }));
    await openOverlay({ section: "danger", openSyncLog: false });
    fireEvent.click(screen.getByRole("button", { name: "Reset settings" }));
    const dialog = screen.getByRole("dialog", { name: "Reset settings" });
    expect(dialog.textContent).toContain(
      "This will replace your config.yaml with default values. Tasks and files are not affected.",
    );
    fireEvent.click(within(dialog).getByRole("button", { name: "Reset settings" }));
    await waitFor(() => {
      expect(screen.queryByRole("dialog", { name: "Reset settings" })).toBeNull();
      expect(toasts()).toEqual([["Settings reset", "success"]]);
      expect((screen.getByRole("textbox", { name: "Run command", hidden: true }) as HTMLInputElement).value).toBe("");
    });
  });

  it("clears the cache", async () => {
    shell.on("clear_cache", () => null);
    await openOverlay({ section: "danger", openSyncLog: false });
    fireEvent.click(screen.getByRole("button", { name: "Clear cache" }));
    await waitFor(() => expect(toasts()).toEqual([["Cache cleared", "success"]]));
  });

  it("removes .korvane/ only with the project name typed exactly, keeping the dialog on a refusal", async () => {
    let refuse = true;
    shell.on("remove_korvane_dir", () =>
      refuse
        ? new CommandFailure("Cannot remove .korvane/ while PTY sessions are active. Stop all agents first.")
        : null,
    );
    await openOverlay({ section: "danger", openSyncLog: false });
    fireEvent.click(screen.getByRole("button", { name: "Remove korvane" }));
    const dialog = screen.getByRole("dialog", { name: "Remove korvane" });
    expect(document.getElementById("remove-korvane-instruction")?.textContent).toBe("Type shop to confirm.");
    const confirm = within(dialog).getByRole("button", { name: "Remove korvane" });
    const name = within(dialog).getByRole("textbox", { name: "Type shop to confirm." });
    for (const typed of ["", "Shop", "shop ", "sho"]) {
      fireEvent.change(name, { target: { value: typed } });
      expect(confirm).toHaveProperty("disabled", true);
    }
    fireEvent.change(name, { target: { value: "shop" } });
    fireEvent.click(confirm);
    await waitFor(() => {
      expect(toasts()).toEqual([
        ["Cannot remove .korvane/ while PTY sessions are active. Stop all agents first.", "error"],
      ]);
      expect(screen.getByRole("dialog", { name: "Remove korvane" })).toBeTruthy();
    });
    refuse = false;
    fireEvent.click(confirm);
    await waitFor(() => {
      expect(shell.sent("remove_korvane_dir").map((p) => p.args)).toEqual([
        { confirmName: "shop" },
        { confirmName: "shop" },
      ]);
      expect(useAppStore.getState()).toMatchObject({ settingsOpen: false, view: "open-project" });
      expect(toasts()).toContainEqual(["korvane directory removed", "success"]);
    });
  });
});
