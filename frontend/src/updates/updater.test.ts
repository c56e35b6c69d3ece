// The update offer through the real updater store and the shell's updater plug-in.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { DOWNLOAD_FAILED, NO_UPDATE_TO_INSTALL, useUpdaterStore } from "../stores/updaterStore";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { compareVersions } from "../models/versions";

let shell: FakeShell;
let offered: unknown;

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  offered = null;
  shell.on("plugin:updater|check", () => offered);
  shell.on("plugin:process|restart", () => null);
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  useUpdaterStore.getState().reset();
  FakeShell.uninstall();
});

const update = (version: string, body: string | null = "notes") => ({
  rid: 7,
  currentVersion: "1.3.0",
  version,
  body,
  rawJson: {},
});

describe("compareVersions", () => {
  it.each([
    ["1.3.10", "1.3.9", 1],
    ["1.3.9", "1.3.9", 0],
    ["1.3", "1.3.0", 0],
    ["1.3.0.1", "1.3", 1],
    ["1.x.2", "1.0.1", 1],
    ["2.0.0", "10.0.0", -1],
  ])("%s against %s", (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });
});

describe("check", () => {
  it("offers a new update with its notes", async () => {
    offered = update("1.4.0");
    await useUpdaterStore.getState().check();
    expect(useUpdaterStore.getState()).toMatchObject({
      status: "available",
      info: { version: "1.4.0", notes: "notes" },
      deferred: false,
    });
  });

  it("offers 1.3.10 as new after 1.3.9 was dismissed, but keeps 1.3.9 deferred", async () => {
    offered = update("1.3.9");
    await useUpdaterStore.getState().check();
    useUpdaterStore.getState().defer();
    expect(useUpdaterStore.getState()).toMatchObject({
      deferred: true,
      dismissedVersion: "1.3.9",
      status: "available",
    });
    await useUpdaterStore.getState().check();
    expect(useUpdaterStore.getState()).toMatchObject({
      status: "available",
      deferred: true,
      dismissedVersion: "1.3.9",
    });
    offered = update("1.3.10");
    await useUpdaterStore.getState().check();
    expect(useUpdaterStore.getState()).toMatchObject({
      status: "available",
      deferred: false,
      dismissedVersion: null,
      info: { version: "1.3.10" },
    });
  });

  it("counts a failed check as no update, silently", async () => {
    shell.on("plugin:updater|check", () => new CommandFailure("Updates are not configured in this build"));
    await useUpdaterStore.getState().check();
    expect(useUpdaterStore.getState()).toMatchObject({ status: "idle", error: null });
    expect(console.warn).toHaveBeenCalledWith(
      "[updater] check failed (silent):",
      "Updates are not configured in this build",
    );
  });

  it("keeps a deferred update on offer when the next check finds none", async () => {
    offered = update("1.4.0");
    await useUpdaterStore.getState().check();
    useUpdaterStore.getState().defer();
    offered = null;
    await useUpdaterStore.getState().check();
    expect(useUpdaterStore.getState().status).toBe("available");
    useUpdaterStore.getState().reopen();
    expect(useUpdaterStore.getState()).toMatchObject({ deferred: false, status: "available" });
  });

  it("is ignored while a download runs", async () => {
    useUpdaterStore.setState({ status: "downloading" });
    await useUpdaterStore.getState().check();
    expect(shell.sent("plugin:updater|check")).toHaveLength(0);
  });
});

describe("downloadAndInstall", () => {
  it("reports progress from the channel, then restarts", async () => {
    const seen: number[] = [];
    const unsubscribe = useUpdaterStore.subscribe((s) => seen.push(s.downloadProgress));
    shell.on("plugin:updater|download_and_install", (args) => {
      const channel = Number(String(args.onEvent).split(":")[1]);
      shell.deliver([
        { channel, message: { event: "Started", data: { contentLength: 1000 } } },
        { channel, message: { event: "Progress", data: { chunkLength: 333 } } },
        { channel, message: { event: "Progress", data: { chunkLength: 900 } } },
        { channel, message: { event: "Finished" } },
      ]);
      return null;
    });
    offered = update("1.4.0");
    await useUpdaterStore.getState().check();
    await useUpdaterStore.getState().downloadAndInstall();
    unsubscribe();
    expect(seen.filter((p, i) => p !== seen[i - 1])).toEqual([0, 33, 100]);
    expect(useUpdaterStore.getState()).toMatchObject({ status: "ready", downloadProgress: 100 });
    expect(shell.sent("plugin:updater|download_and_install")[0].args.rid).toBe(7);
    expect(shell.sent("plugin:process|restart")).toHaveLength(1);
  });

  it.each([
    ["the plug-in's message, trimmed", "  signature mismatch \n", "signature mismatch"],
    ["the fallback for an empty message", "   ", DOWNLOAD_FAILED],
  ])("fails with %s", async (_, failure, shown) => {
    shell.on("plugin:updater|download_and_install", () => new CommandFailure(failure));
    offered = update("1.4.0");
    await useUpdaterStore.getState().check();
    await useUpdaterStore.getState().downloadAndInstall();
    expect(useUpdaterStore.getState()).toMatchObject({ status: "error", error: shown });
    expect(shell.sent("plugin:process|restart")).toHaveLength(0);
  });

  it("refuses without an offered update", async () => {
    await useUpdaterStore.getState().downloadAndInstall();
    expect(useUpdaterStore.getState()).toMatchObject({ status: "error", error: NO_UPDATE_TO_INSTALL });
  });
});
