// Reading a readiness report: failed checks, the first failure, the badge and the settings' list.
import { cleanup, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { ReadinessBadge, ReadinessCheckList } from "./ReadinessChecks";
import { anyCheckFailed, firstFailure, type ReadinessCheck, type ReadinessReport } from "./readinessReport";

const pass: ReadinessCheck = { kind: "pass" };
const fail = (kind: string, extra: Partial<{ remediation: string; detail: string }> = {}): ReadinessCheck => ({
  kind: "fail",
  reason: { kind },
  remediation: extra.remediation ?? `fix ${kind}`,
  ...(extra.detail ? { detail: extra.detail } : {}),
});
const report = (change: Partial<ReadinessReport> = {}): ReadinessReport => ({
  overallOk: false,
  checkedAt: "2026-01-01T10:00:00Z",
  gitPresent: pass,
  remoteConfigured: pass,
  authAvailable: pass,
  pushAllowed: pass,
  ...change,
});

afterEach(cleanup);

describe("failed checks and the first failure", () => {
  it.each([
    ["no report", null, false, null],
    ["a report without failures", report({ overallOk: true }), false, null],
    ["only the GitHub CLI failing", report({ ghReady: fail("ghCliUnavailable") }), false, null],
    [
      "one failure",
      report({ pushAllowed: fail("pushDenied") }),
      true,
      { reason: { kind: "pushDenied" }, remediation: "fix pushDenied", step: 1, total: 1 },
    ],
    [
      "two failures, the first in check order whatever the key order",
      Object.assign(
        { pushAllowed: fail("pushAuthMissing") },
        report({ authAvailable: fail("authMissing"), pushAllowed: fail("pushAuthMissing") }),
      ),
      true,
      { reason: { kind: "authMissing" }, remediation: "fix authMissing", step: 1, total: 2 },
    ],
    [
      "all four failing",
      report({
        gitPresent: fail("gitNotInstalled"),
        remoteConfigured: fail("unknown"),
        authAvailable: fail("authMissing"),
        pushAllowed: fail("pushDenied"),
      }),
      true,
      { reason: { kind: "gitNotInstalled" }, remediation: "fix gitNotInstalled", step: 1, total: 4 },
    ],
    ["a half record", { gitPresent: fail("gitNotInstalled") }, false, null],
  ])("%s", (_name, given, failed, first) => {
    expect(anyCheckFailed(given)).toBe(failed);
    expect(firstFailure(given)).toEqual(first);
  });
});

describe("the readiness badge", () => {
  it.each([
    ["no report", null, "Not checked"],
    ["a report never checked", report({ checkedAt: null }), "Not checked"],
    ["the back end's not-yet-probed report", report({ checkedAt: "" }), "Not checked"],
    ["a ready report", report({ overallOk: true }), "Ready"],
    ["a report with a failure", report({ pushAllowed: fail("pushDenied") }), "Needs attention"],
    // A pull-request project fails every release without the CLI, whatever the report says overall.
    ["only the GitHub CLI failing", report({ overallOk: true, ghReady: fail("ghCliUnavailable") }), "Needs attention"],
  ])("%s reads %s", (_name, given, label) => {
    render(<ReadinessBadge report={given} />);
    expect(document.body.textContent).toBe(label);
  });
});

describe("the check list", () => {
  const rows = () =>
    within(screen.getByRole("list", { name: "Readiness checks" }))
      .getAllByRole("listitem")
      .map((row) => row.textContent);

  it("shows nothing without a checked report", () => {
    const { container } = render(<ReadinessCheckList report={report({ checkedAt: null })} />);
    expect(container.textContent).toBe("");
  });

  it("leads with the next step and shows each check's result, notes and detail", () => {
    render(
      <ReadinessCheckList
        report={report({
          gitAdvisory: "git 2.39 has a known credential bug",
          authAvailable: pass,
          pushAllowed: fail("pushAuthMissing", {
            remediation: "Sign in with gh auth login.",
            detail: "remote: Permission denied\nfatal: 403",
          }),
          ghReady: { kind: "skipped", because: "The remote is not on GitHub." },
        })}
      />,
    );
    const next = screen.getByRole("status");
    expect(next.textContent).toBe("Next stepSign in with gh auth login.");
    expect(rows()).toEqual([
      "Git installedPassgit 2.39 has a known credential bug",
      "Remote configuredPass",
      "Read accessPassThe remote is reachable for reading. This does not confirm you can publish.",
      "Publish accessFailSign in with gh auth login.Show technical detailremote: Permission denied\nfatal: 403",
      "GitHub CLISkippedThe remote is not on GitHub.",
    ]);
    const detail = screen.getByText("Show technical detail").closest("details")!;
    expect(detail.open).toBe(false);
  });

  it("leads with the GitHub CLI when it is the one row failing", () => {
    render(
      <ReadinessCheckList
        report={report({
          overallOk: false,
          ghReady: fail("ghCliUnavailable", { remediation: "Install the GitHub CLI (gh)." }),
        })}
      />,
    );
    expect(screen.getByRole("status").textContent).toBe("Next stepInstall the GitHub CLI (gh).");
    expect(rows()[4]).toBe("GitHub CLIFailInstall the GitHub CLI (gh).");
  });

  it("has no GitHub CLI row without that check, no next step when ready, and the advisory on a failing git row", () => {
    render(<ReadinessCheckList report={report({ overallOk: true, gitAdvisory: "Upgrade soon" })} />);
    expect(screen.queryByRole("status")).toBeNull();
    expect(rows().map((row) => row?.split("Pass")[0])).toEqual([
      "Git installed",
      "Remote configured",
      "Read access",
      "Publish access",
    ]);
    cleanup();
    render(
      <ReadinessCheckList report={report({ gitPresent: fail("gitVersionTooOld"), gitAdvisory: "Upgrade soon" })} />,
    );
    expect(rows()[0]).toBe("Git installedFailfix gitVersionTooOldUpgrade soon");
  });
});
