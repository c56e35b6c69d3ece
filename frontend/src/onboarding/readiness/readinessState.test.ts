// The readiness panel's rules: what blocks in which order, when it is ready, how answers of the
// back end are read, and the shell line for signing in by hand.
import { describe, expect, it } from "vitest";
import {
  FALLBACK_VERSION_CHECK,
  readSigninCheck,
  readVersionCheck,
  type SigninCheck,
  type VersionCheck,
} from "./claudeChecks";
import { deriveReadiness, manualSigninCommand, signinOpenFailureText, type ReadinessInputs } from "./readinessState";

const version = (verdict: VersionCheck["verdict"]): VersionCheck => ({
  ...FALLBACK_VERSION_CHECK,
  verdict,
  installed: "2.1.50",
});
const signin = (reason: SigninCheck["reason"]): SigninCheck => ({ authenticated: reason === "ok", reason });
const inputs = (over: Partial<ReadinessInputs>): ReadinessInputs => ({
  installed: true,
  signin: signin("ok"),
  signinChecking: false,
  version: version("ok"),
  versionChecking: false,
  ...over,
});

describe("the readiness derivation", () => {
  it.each<
    [string, Partial<ReadinessInputs>, { ready: boolean; checking: boolean; block: string | null; tooOld?: boolean }]
  >([
    ["signed in and new enough", {}, { ready: true, checking: false, block: null }],
    [
      "not installed, whatever the old results say",
      { installed: false, signin: signin("unauthenticated"), version: version("tooOld") },
      { ready: false, checking: false, block: "not_installed", tooOld: false },
    ],
    [
      "not known yet whether installed",
      { installed: null, signin: null, version: null },
      { ready: false, checking: true, block: null },
    ],
    ["no sign-in answer yet", { signin: null }, { ready: false, checking: true, block: null }],
    [
      "a sign-in check running",
      { signinChecking: true, signin: signin("unauthenticated") },
      { ready: false, checking: true, block: null },
    ],
    ["signed in, the version not answered yet", { version: null }, { ready: false, checking: false, block: null }],
    ["signed in, a version re-check running", { versionChecking: true }, { ready: false, checking: true, block: null }],
    ["signed out", { signin: signin("unauthenticated") }, { ready: false, checking: false, block: "not_signed_in" }],
    [
      "the CLI would not start",
      { signin: signin("spawn_failed") },
      { ready: false, checking: false, block: "environment_error" },
    ],
    [
      "the check timed out",
      { signin: signin("timeout") },
      { ready: false, checking: false, block: "environment_error" },
    ],
    [
      "the answer could not be read",
      { signin: signin("unknown") },
      { ready: false, checking: false, block: "environment_error" },
    ],
    [
      "too old though signed in",
      { version: version("tooOld") },
      { ready: false, checking: false, block: "version_too_old", tooOld: true },
    ],
    [
      "too old outranks signed out",
      { version: version("tooOld"), signin: signin("unauthenticated") },
      { ready: false, checking: false, block: "version_too_old", tooOld: true },
    ],
    [
      "too old outranks a broken sign-in check",
      { version: version("tooOld"), signin: signin("timeout") },
      { ready: false, checking: false, block: "version_too_old", tooOld: true },
    ],
    [
      "an unknown version does not block",
      { version: version("unknown") },
      { ready: true, checking: false, block: null },
    ],
    [
      "a failed version check does not block",
      { version: FALLBACK_VERSION_CHECK },
      { ready: true, checking: false, block: null },
    ],
  ])("%s", (_name, over, expected) => {
    const derived = deriveReadiness(inputs(over));
    expect({ ready: derived.ready, checking: derived.checking, block: derived.blockReason }).toEqual({
      ready: expected.ready,
      checking: expected.checking,
      block: expected.block,
    });
    if (expected.tooOld !== undefined) expect(derived.tooOld).toBe(expected.tooOld);
  });

  it("shows the sign-in and version blocks side by side", () => {
    const derived = deriveReadiness(inputs({ version: version("tooOld"), signin: signin("unauthenticated") }));
    expect([derived.notSignedIn, derived.tooOld, derived.environmentError]).toEqual([true, true, false]);
  });
});

describe("the back end's answers", () => {
  it.each<[string, unknown, Partial<VersionCheck>]>([
    [
      "a full answer",
      {
        verdict: "tooOld",
        installed: "2.1.50 (Claude Code)",
        minimum: "2.1.98",
        recommended: "2.1.196",
        belowRecommended: true,
      },
      { verdict: "tooOld", installed: "2.1.50 (Claude Code)", belowRecommended: true },
    ],
    [
      "no CLI",
      { verdict: "unknown", installed: null, minimum: "2.1.98", recommended: "2.1.196", belowRecommended: false },
      { verdict: "unknown", installed: null },
    ],
    [
      "a verdict of another kind",
      { verdict: "ancient", belowRecommended: "yes" },
      { verdict: "unknown", belowRecommended: false, minimum: "2.1.98", recommended: "2.1.196" },
    ],
    ["not an object", "ok", FALLBACK_VERSION_CHECK],
  ])("version: %s", (_name, answer, expected) => {
    expect(readVersionCheck(answer)).toMatchObject(expected);
  });

  it.each<[string, unknown, SigninCheck]>([
    [
      "signed in",
      { authenticated: true, reason: "ok", detail: null },
      { authenticated: true, reason: "ok", detail: null },
    ],
    [
      "signed out with the CLI's words",
      { authenticated: false, reason: "unauthenticated", detail: "Not logged in" },
      { authenticated: false, reason: "unauthenticated", detail: "Not logged in" },
    ],
    [
      "an unheard-of reason",
      { authenticated: false, reason: "later" },
      { authenticated: false, reason: "unknown", detail: null },
    ],
    [
      "an answer that contradicts itself",
      { authenticated: false, reason: "ok" },
      { authenticated: false, reason: "unknown", detail: null },
    ],
    [
      "a truthy flag that is not true",
      { authenticated: "true", reason: "ok" },
      { authenticated: false, reason: "unknown", detail: null },
    ],
  ])("sign-in: %s", (_name, answer, expected) => {
    expect(readSigninCheck(answer)).toEqual(expected);
  });
});

describe("signing in by hand", () => {
  it("replaces a refusal to open any terminal with the command, the path quoted for the shell", () => {
    const path = "/home/b/it's my project";
    const message = `UNSUPPORTED_PLATFORM: no terminal emulator was found (set TERMINAL, or install one that provides x-terminal-emulator). Run \`claude /login\` in a terminal in ${path} to sign in.`;
    expect(signinOpenFailureText(message, path)).toBe(
      "Open your terminal in this project and run:\n\ncd '/home/b/it'\\''s my project' && claude /login",
    );
  });

  // What the shell would otherwise expand or split stays inside the one quoted word.
  it.each<[string, string]>([
    ["/plain/path", "cd '/plain/path' && claude /login"],
    ["/two  spaces/and\ttab", "cd '/two  spaces/and\ttab' && claude /login"],
    ['/$(touch x) `y` "q" $HOME ;&|', `cd '/$(touch x) \`y\` "q" $HOME ;&|' && claude /login`],
    ["/'", "cd '/'\\''' && claude /login"],
  ])("quotes %s as one inert word", (path, line) => {
    expect(manualSigninCommand(path)).toBe(line);
  });

  it("shows any other failure as it came", () => {
    const message = "Failed to open a terminal: /gone is not a folder";
    expect(signinOpenFailureText(message, "/gone")).toBe(message);
  });
});
