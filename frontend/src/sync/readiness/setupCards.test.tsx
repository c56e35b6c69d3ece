// The setting-up view's push-access and GitHub CLI cards: what each probe outcome shows, what the
// readiness callback hears, the time limit, which of overlapping probes counts, and the one probe
// both cards share.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { provideCrashClient } from "../../reporting/clients";
import { markCrashReportingReady } from "../../reporting/flags";
import { RecordingCrashClient } from "../../test/fakeCrashClient";
import { GhCliCard, classifyGhCli } from "./GhCliCard";
import { PublishReadinessCards } from "./PublishReadinessCards";
import { PushAccessCard, classifyPushAccess } from "./PushAccessCard";
import type { ReadinessCheck, ReadinessReport } from "./readinessReport";
import { PROBE_TIME_LIMIT_MS } from "./useReadinessProbe";

const pass: ReadinessCheck = { kind: "pass" };
const fail = (kind: string): ReadinessCheck => ({ kind: "fail", reason: { kind }, remediation: `fix ${kind}` });
const report = (change: Partial<ReadinessReport> = {}): ReadinessReport => ({
  overallOk: false,
  checkedAt: "2026-01-01T10:00:00Z",
  gitPresent: pass,
  remoteConfigured: pass,
  authAvailable: pass,
  pushAllowed: pass,
  ghReady: pass,
  ...change,
});
const pushDenied = report({ pushAllowed: fail("pushAuthMissing") });

/** A probe whose answers the test hands out one by one, in any order. */
function scriptedProbe() {
  const pending: { resolve: (value: unknown) => void; reject: (error: unknown) => void; path: string }[] = [];
  const probe = vi.fn(
    (path: string) =>
      new Promise<unknown>((resolve, reject) => {
        pending.push({ resolve, reject, path });
      }),
  );
  const settle = async (index: number, value: unknown, failing = false) => {
    await act(async () => {
      if (failing) pending[index].reject(value);
      else pending[index].resolve(value);
    });
  };
  return { probe, pending, settle };
}

const crash = new RecordingCrashClient();
beforeAll(() => {
  provideCrashClient(crash);
  markCrashReportingReady();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  crash.calls.length = 0;
});

describe("classifying a probe's report", () => {
  it.each([
    [
      "no remote outranks a failing push",
      report({ remoteConfigured: fail("noRemoteConfigured"), pushAllowed: fail("pushAuthMissing") }),
      "noRemote",
    ],
    ["a failing push", pushDenied, "needsAttention"],
    ["a denied push", report({ pushAllowed: fail("pushDenied") }), "needsAttention"],
    ["a failing remote for another reason is not 'no remote'", report({ remoteConfigured: fail("unknown") }), "ready"],
    ["a skipped push check", report({ pushAllowed: { kind: "skipped", because: "no remote" } }), "ready"],
    ["every check passing", report(), "ready"],
  ])("push access: %s", (_name, given, expected) => {
    expect(classifyPushAccess(given)).toBe(expected);
  });

  it.each([
    ["absent", report({ ghReady: undefined }), "notApplicable"],
    ["failing", report({ ghReady: fail("ghCliUnavailable") }), "needsAttention"],
    ["passing", report(), "ready"],
    ["skipped", report({ ghReady: { kind: "skipped", because: "not a GitHub remote" } }), "notApplicable"],
  ])("GitHub CLI %s", (_name, given, expected) => {
    expect(classifyGhCli(given)).toBe(expected);
  });
});

describe("the push-access card", () => {
  it("blocks only while a finished probe finds no usable credentials, and confirms once fixed", async () => {
    const { probe, pending, settle } = scriptedProbe();
    const heard: boolean[] = [];
    render(<PushAccessCard projectPath="/repo" onReadinessChange={(ready) => heard.push(ready)} probe={probe} />);
    expect(probe).toHaveBeenCalledWith("/repo");
    expect(heard).toEqual([true]);
    expect(screen.queryByRole("region")).toBeNull();

    await settle(0, pushDenied);
    const card = screen.getByRole("region", { name: "Push access" });
    expect(card.textContent).toContain("No usable credentials found");
    expect(card.textContent).toContain("Fail");
    expect(card.textContent).toContain("To push your work, set up any one of:");
    expect([...card.querySelectorAll("li")].map((item) => item.textContent)).toEqual([
      "sign in to your host CLI (for GitHub: gh auth login)",
      "add an SSH key for this remote",
      "configure a credential helper or token",
    ]);
    expect(heard).toEqual([true, false]);
    expect(crash.of("captureMessage")).toEqual([
      [
        "publish readiness failed",
        { level: "warning", tags: { category: "onboarding" }, extra: { step: "publish_readiness" } },
      ],
    ]);

    // The re-check keeps the card (busy) while it runs; checking does not block.
    fireEvent.click(screen.getByRole("button", { name: "I've set this up — re-check" }));
    expect(heard).toEqual([true, false, true]);
    expect(screen.getByRole("button", { name: "I've set this up — re-check" }).hasAttribute("disabled")).toBe(true);
    await settle(1, pushDenied);
    expect(heard).toEqual([true, false, true, false]);
    // Reported once, however often it fails.
    expect(crash.of("captureMessage")).toHaveLength(1);

    fireEvent.click(screen.getByRole("button", { name: "I've set this up — re-check" }));
    await settle(2, report());
    expect(pending).toHaveLength(3);
    const done = screen.getByRole("region", { name: "Push access is set up." });
    expect(done.textContent).toContain("Pass");
    expect(done.textContent).toContain("korvane can push your finished work.");
    expect(heard.at(-1)).toBe(true);
  });

  it.each([
    [
      "a project without a remote",
      report({ remoteConfigured: fail("noRemoteConfigured"), pushAllowed: fail("pushAuthMissing") }),
    ],
    ["working push access from the start", report()],
  ])("shows nothing and does not block for %s", async (_name, answer) => {
    const { probe, settle } = scriptedProbe();
    const heard: boolean[] = [];
    render(<PushAccessCard projectPath="/repo" onReadinessChange={(ready) => heard.push(ready)} probe={probe} />);
    await settle(0, answer);
    expect(screen.queryByRole("region")).toBeNull();
    expect(heard.every(Boolean)).toBe(true);
  });

  it("does not confirm push access when a re-check after a failure finds no remote", async () => {
    const { probe, settle } = scriptedProbe();
    render(<PushAccessCard projectPath="/repo" onReadinessChange={() => {}} probe={probe} />);
    await settle(0, pushDenied);
    fireEvent.click(screen.getByRole("button", { name: "I've set this up — re-check" }));
    await settle(1, report({ remoteConfigured: fail("noRemoteConfigured") }));
    expect(screen.queryByRole("region")).toBeNull();
  });

  it("a failed probe never blocks but says it could not check, with a re-check that can succeed", async () => {
    const { probe, settle } = scriptedProbe();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const heard: boolean[] = [];
    render(<PushAccessCard projectPath="/repo" onReadinessChange={(ready) => heard.push(ready)} probe={probe} />);
    await settle(0, "git exploded", true);
    const card = screen.getByRole("region", { name: "Push access" });
    expect(card.textContent).toContain("Could not check push access");
    expect(card.textContent).not.toContain("Pass");
    expect(heard.every(Boolean)).toBe(true);
    expect(warn).toHaveBeenCalledWith("[setup] publish-readiness probe failed", "git exploded");

    fireEvent.click(screen.getByRole("button", { name: "Re-check" }));
    await settle(1, pushDenied);
    expect(screen.getByRole("region", { name: "Push access" }).textContent).toContain("No usable credentials found");
    expect(heard.at(-1)).toBe(false);
  });

  it("treats a probe past the time limit as failed and drops its late answer", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const { probe, settle } = scriptedProbe();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const heard: boolean[] = [];
    render(<PushAccessCard projectPath="/repo" onReadinessChange={(ready) => heard.push(ready)} probe={probe} />);
    await act(async () => vi.advanceTimersByTime(PROBE_TIME_LIMIT_MS - 1));
    expect(screen.queryByRole("region")).toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.getByRole("region", { name: "Push access" }).textContent).toContain("Could not check push access");
    expect(String(warn.mock.calls[0][1])).toContain("PUBLISH_READINESS_TIMEOUT");

    await settle(0, pushDenied);
    expect(screen.getByRole("region", { name: "Push access" }).textContent).toContain("Could not check push access");
    expect(heard.every(Boolean)).toBe(true);
  });

  it("of overlapping probes shows only the newest one's outcome, and a re-check waits for its answer", async () => {
    const { probe, pending, settle } = scriptedProbe();
    const heard: boolean[] = [];
    const { rerender } = render(
      <PushAccessCard projectPath="/a" onReadinessChange={(ready) => heard.push(ready)} probe={probe} />,
    );
    rerender(<PushAccessCard projectPath="/b" onReadinessChange={(ready) => heard.push(ready)} probe={probe} />);
    expect(pending.map((entry) => entry.path)).toEqual(["/a", "/b"]);
    // The newest answers first; the older one, arriving after, is dropped.
    await settle(1, report());
    await settle(0, pushDenied);
    expect(screen.queryByRole("region")).toBeNull();
    expect(heard.every(Boolean)).toBe(true);

    cleanup();
    const second = scriptedProbe();
    render(<PushAccessCard projectPath="/a" onReadinessChange={() => {}} probe={second.probe} />);
    await second.settle(0, pushDenied);
    const recheck = screen.getByRole("button", { name: "I've set this up — re-check" });
    fireEvent.click(recheck);
    fireEvent.click(recheck);
    expect(second.pending).toHaveLength(2);
  });
});

describe("the GitHub CLI card", () => {
  it("explains a missing or signed-out CLI and confirms it after a passing re-check", async () => {
    const { probe, settle } = scriptedProbe();
    render(<GhCliCard projectPath="/repo" probe={probe} />);
    await settle(0, report({ ghReady: fail("ghCliUnavailable") }));
    const card = screen.getByRole("region", { name: "GitHub CLI" });
    expect(card.textContent).toContain("Not installed or not signed in");
    expect(card.textContent).toContain("korvane merges pull requests with the GitHub CLI. To fix this, set up:");
    expect([...card.querySelectorAll("li")].map((item) => item.textContent)).toEqual([
      "install the GitHub CLI (gh)",
      "sign in with gh auth login",
    ]);
    expect([...card.querySelectorAll("code")].map((code) => code.textContent)).toEqual(["gh", "gh auth login"]);
    expect(card.textContent).toContain("You can start, but korvane can't merge pull requests until this is fixed.");

    fireEvent.click(screen.getByRole("button", { name: "I've set this up — re-check" }));
    await settle(1, report());
    const done = screen.getByRole("region", { name: "GitHub CLI is set up." });
    expect(done.textContent).toContain("Pass");
    expect(done.textContent).toContain("korvane can merge pull requests with gh.");
  });

  it.each([
    ["without a GitHub CLI check", report({ ghReady: undefined })],
    ["with the CLI ready from the start", report()],
  ])("shows nothing %s", async (_name, answer) => {
    const { probe, settle } = scriptedProbe();
    render(<GhCliCard projectPath="/repo" probe={probe} />);
    await settle(0, answer);
    expect(screen.queryByRole("region")).toBeNull();
  });

  it("shows nothing for a probe past the time limit, and ignores its late failing answer", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { probe, settle } = scriptedProbe();
    render(<GhCliCard projectPath="/repo" probe={probe} />);
    await act(async () => vi.advanceTimersByTime(PROBE_TIME_LIMIT_MS));
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0][0]).toBe("[setup] gh-readiness probe failed");
    expect(String(warn.mock.calls[0][1])).toContain("GH_READINESS_TIMEOUT");
    await settle(0, report({ ghReady: fail("ghCliUnavailable") }));
    expect(screen.queryByRole("region")).toBeNull();
  });
});

describe("the two cards sharing one probe", () => {
  it("call the probe once, time out each with its own log line, and re-run it once from either card", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { probe, pending, settle } = scriptedProbe();
    const heard: boolean[] = [];
    render(
      <PublishReadinessCards projectPath="/repo" onPushReadinessChange={(ready) => heard.push(ready)} probe={probe} />,
    );
    expect(probe).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(PROBE_TIME_LIMIT_MS));
    expect(warn.mock.calls.map(([line, error]) => [line, String(error)])).toEqual([
      ["[setup] publish-readiness probe failed", "Error: PUBLISH_READINESS_TIMEOUT"],
      ["[setup] gh-readiness probe failed", "Error: GH_READINESS_TIMEOUT"],
    ]);
    vi.useRealTimers();

    fireEvent.click(screen.getByRole("button", { name: "Re-check" }));
    expect(pending).toHaveLength(2);
    await settle(1, report({ pushAllowed: fail("pushAuthMissing"), ghReady: fail("ghCliUnavailable") }));
    expect(screen.getByRole("region", { name: "Push access" }).textContent).toContain("No usable credentials found");
    expect(screen.getByRole("region", { name: "GitHub CLI" })).toBeTruthy();
    expect(heard.at(-1)).toBe(false);

    fireEvent.click(within(screen.getByRole("region", { name: "GitHub CLI" })).getByRole("button"));
    expect(pending).toHaveLength(3);
    await settle(2, report());
    expect(screen.getByRole("region", { name: "Push access is set up." })).toBeTruthy();
    expect(screen.getByRole("region", { name: "GitHub CLI is set up." })).toBeTruthy();
    expect(heard.at(-1)).toBe(true);
  });
});
