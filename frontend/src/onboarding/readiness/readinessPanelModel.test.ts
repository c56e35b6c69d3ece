// The readiness panel's blocks read from each state of the checks and of the builder's actions.
import { describe, expect, it } from "vitest";
import type { SigninCheck, VersionCheck } from "./claudeChecks";
import { readinessPanel, type ReadinessActionsState } from "./readinessPanelModel";
import type { ReadinessInputs } from "./readinessState";

const SIGNED_IN: SigninCheck = { authenticated: true, reason: "ok", detail: null };
const SIGNED_OUT: SigninCheck = { authenticated: false, reason: "unauthenticated", detail: null };
const version = (verdict: VersionCheck["verdict"], installed: string | null = "2.0.1"): VersionCheck =>
  ({
    verdict,
    installed,
    minimum: "2.1.98",
    recommended: "2.1.196",
    belowRecommended: verdict !== "ok",
  }) as VersionCheck;
const checks = (fields: Partial<ReadinessInputs> = {}): ReadinessInputs => ({
  installed: true,
  signin: SIGNED_IN,
  signinChecking: false,
  version: version("ok", "2.1.200"),
  versionChecking: false,
  ...fields,
});
const IDLE: ReadinessActionsState = { installing: false, installError: null, signinError: null, terminalOpened: false };
const shown = (panel: ReturnType<typeof readinessPanel>) =>
  (["notInstalled", "notSignedIn", "environment", "tooOld"] as const).filter((key) => panel[key] !== null);

describe("readiness panel", () => {
  it.each([
    ["ready", checks(), [], false],
    ["unknown install", checks({ installed: null, signin: null, version: null }), [], true],
    ["not installed", checks({ installed: false, signin: null, version: null }), ["notInstalled"], false],
    ["signed out", checks({ signin: SIGNED_OUT }), ["notSignedIn"], false],
    ["signed out while re-checking", checks({ signin: SIGNED_OUT, signinChecking: true }), [], true],
    [
      "sign-in check timed out",
      checks({ signin: { authenticated: false, reason: "timeout", detail: "after 10s" } }),
      ["environment"],
      false,
    ],
    [
      "too old and signed out",
      checks({ signin: SIGNED_OUT, version: version("tooOld") }),
      ["notSignedIn", "tooOld"],
      false,
    ],
    ["version still checking", checks({ versionChecking: true }), [], true],
  ])("%s", (_case, input, blocks, checking) => {
    const panel = readinessPanel(input, IDLE);
    expect(shown(panel)).toEqual(blocks);
    expect(panel.checking).toBe(checking);
  });

  it("offers the sign-in re-check only once a terminal opened or could not be opened", () => {
    const signedOut = checks({ signin: SIGNED_OUT });
    expect(readinessPanel(signedOut, IDLE).notSignedIn).toMatchObject({
      signinLabel: "Sign in to Claude Code",
      recheck: null,
      showTerminalHint: false,
    });
    expect(readinessPanel(signedOut, { ...IDLE, terminalOpened: true }).notSignedIn).toMatchObject({
      signinLabel: "Re-open sign-in Terminal",
      recheck: { label: "I signed in — re-check", disabled: false },
      showTerminalHint: true,
    });
    // A failed opening shows its reason in place of the hint, and signing in by hand still needs the re-check.
    expect(
      readinessPanel(signedOut, { ...IDLE, terminalOpened: true, signinError: "no terminal" }).notSignedIn,
    ).toMatchObject({
      recheck: { label: "I signed in — re-check" },
      showTerminalHint: false,
      error: "no terminal",
    });
  });

  it("names the installing state and the install failure", () => {
    const absent = checks({ installed: false, signin: null, version: null });
    expect(readinessPanel(absent, { ...IDLE, installing: true }).notInstalled).toEqual({
      installing: true,
      installLabel: "Installing Claude Code...",
      error: null,
    });
    expect(readinessPanel(absent, { ...IDLE, installError: "denied" }).notInstalled).toEqual({
      installing: false,
      installLabel: "Install Claude Code",
      error: "denied",
    });
  });

  it("reads the versions of a too-old CLI, falling back when the check named none", () => {
    expect(readinessPanel(checks({ version: version("tooOld", "2.0.1") }), IDLE).tooOld).toEqual({
      installed: "2.0.1",
      minimum: "2.1.98",
      recheck: { label: "Re-check version", disabled: false },
    });
    const unnamed = { ...version("tooOld", null), minimum: undefined } as unknown as VersionCheck;
    expect(readinessPanel(checks({ version: unnamed, versionChecking: true }), IDLE).tooOld).toMatchObject({
      installed: "unknown",
      minimum: "2.1.98",
      recheck: { label: "Re-checking version...", disabled: true },
    });
  });

  it("keeps the environment block's detail only when there is one", () => {
    const spawn = readinessPanel(
      checks({ signin: { authenticated: false, reason: "spawn_failed", detail: "" } }),
      IDLE,
    ).environment;
    expect(spawn).toMatchObject({
      label: "Installed, but korvane could not start Claude Code",
      detail: null,
      recheck: { label: "Re-check" },
    });
  });
});
