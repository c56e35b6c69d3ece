// The overlay's rules that need no screen: handles, the grant's audit lists, where an opening lands.
import { describe, expect, it } from "vitest";
import type { TierFlags } from "./configFieldMerges";
import { grantView, toTierRules, type TierRules } from "./ecosystemGrantModel";
import {
  HANDLE_CHARACTERS_MESSAGE,
  HANDLE_SPACES_MESSAGE,
  handleProblem,
  handleSourceLabel,
  isValidGithubHandle,
} from "./githubHandle";
import { lastRefreshed } from "./ProjectSetupGroup";
import { initialSection } from "./settingsSections";

describe("GitHub handles", () => {
  it.each([
    ["a plain handle", "gandalf", true],
    ["single hyphens between letters or digits", "gandalf-the-grey-3", true],
    ["a single character", "g", true],
    ["39 characters", "a".repeat(39), true],
    ["40 characters", "a".repeat(40), false],
    ["two hyphens in a row", "gandalf--grey", false],
    ["a leading hyphen", "-gandalf", false],
    ["a trailing hyphen", "gandalf-", false],
    ["an underscore", "gandalf_grey", false],
    ["a space", "gandalf grey", false],
    ["nothing", "", false],
  ])("%s", (_case, handle, valid) => {
    expect(isValidGithubHandle(handle)).toBe(valid);
  });

  it.each([
    ["untouched, even when invalid", "bad handle", false, null],
    ["edited to blank", "   ", true, null],
    ["edited, valid once trimmed", "  gandalf  ", true, null],
    ["a space inside", "gandalf the grey", true, HANDLE_SPACES_MESSAGE],
    ["a tab inside", "gandalf\tgrey", true, HANDLE_SPACES_MESSAGE],
    ["two hyphens", "gandalf--grey", true, HANDLE_CHARACTERS_MESSAGE],
    ["too long", "a".repeat(40), true, HANDLE_CHARACTERS_MESSAGE],
  ])("the alert when %s", (_case, typed, edited, message) => {
    expect(handleProblem(typed, edited)).toBe(message);
  });

  it.each([
    ["config", "set in korvane config"],
    ["gh-api", "GitHub CLI (gh)"],
    ["git-user-name", "git config user.name"],
    ["git-user-email", "git config user.email"],
    ["somewhere", "not detected"],
    [null, "not detected"],
  ])("source %s reads %s", (source, label) => {
    expect(handleSourceLabel(source)).toBe(label);
  });
});

const on: TierFlags = { tier1ReadInspections: true, tier2ScopedFilesystem: true, tier3WorkflowWrites: true };
const off: TierFlags = { tier1ReadInspections: false, tier2ScopedFilesystem: false, tier3WorkflowWrites: false };
const numbered = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix}(${i})`);

function rules(t1: string[], t2: string[], t3: string[], deny: string[]): TierRules {
  return { tier1ReadInspections: t1, tier2ScopedFilesystem: t2, tier3WorkflowWrites: t3, deny };
}

describe("the ecosystem grant's audit", () => {
  const small = rules(
    ["Bash(git status)"],
    ["Read(.korvane/**)", "Edit(.korvane/**)"],
    ["Bash(git push)"],
    ["Bash(rm -rf *)", "Bash(git push --force)"],
  );

  it("allows the rules of the enabled tiers in tier order and always denies", () => {
    const view = grantView(small, { ...on, tier2ScopedFilesystem: false }, "");
    expect(view).toMatchObject({
      allowCount: 2,
      denyCount: 2,
      noTierEnabled: false,
      showFilter: false,
      noMatchText: null,
    });
    expect(view.allow).toEqual({
      header: "ALLOW · 2 rules active",
      rules: ["Bash(git status)", "Bash(git push)"],
      emptyText: null,
    });
    expect(view.deny).toEqual({
      header: "DENY · 2 rules · always on",
      rules: ["Bash(rm -rf *)", "Bash(git push --force)"],
      emptyText: null,
    });
    expect(grantView(small, { ...off, tier1ReadInspections: true }, "").allow?.header).toBe("ALLOW · 1 rule active");
  });

  it("with every tier off says so and keeps the deny list", () => {
    const view = grantView(small, off, "");
    expect(view.noTierEnabled).toBe(true);
    expect(view.allow).toEqual({
      header: "ALLOW · 0 rules · all tiers disabled",
      rules: [],
      emptyText: "(no rules — all tiers disabled)",
    });
    expect(view.deny?.rules).toEqual(small.deny);
  });

  it.each([
    ["30 rules in all", rules(numbered("a", 10), numbered("b", 10), numbered("c", 5), numbered("d", 5)), on, false],
    ["31 rules in all", rules(numbered("a", 10), numbered("b", 10), numbered("c", 5), numbered("d", 6)), on, true],
    [
      "31 rules, but a tier off leaves 21",
      rules(numbered("a", 10), numbered("b", 10), numbered("c", 5), numbered("d", 6)),
      { ...on, tier2ScopedFilesystem: false },
      false,
    ],
  ])("offers a filter only past 30 rules: %s", (_case, ruleLists, tiers, shown) => {
    const view = grantView(ruleLists, tiers, "a(1)");
    expect(view.showFilter).toBe(shown);
    // A filter that cannot be seen does not narrow the lists.
    if (!shown) expect(view.allow?.rules.length).toBe(view.allowCount);
  });

  const big = rules(
    [...numbered("Bash(git status", 10), "Bash(git LOG)"],
    numbered("Read(.korvane", 10),
    numbered("Bash(git push", 5),
    [...numbered("Bash(rm", 5), "Bash(git log --all)"],
  );

  it.each([
    [
      "a filter matching both, case-insensitive",
      "  LOG ",
      "ALLOW · 1 match",
      ["Bash(git LOG)"],
      "DENY · 1 match",
      ["Bash(git log --all)"],
    ],
    [
      "a filter matching allow rules only hides the deny group",
      "push(",
      "ALLOW · 5 matches",
      numbered("Bash(git push", 5),
      null,
      null,
    ],
    [
      "a filter matching deny rules only hides the allow group",
      "rm(",
      null,
      null,
      "DENY · 5 matches",
      numbered("Bash(rm", 5),
    ],
  ])("%s", (_case, filter, allowHeader, allowRules, denyHeader, denyRules) => {
    const view = grantView(big, on, filter);
    expect(view.showFilter).toBe(true);
    expect(view.allow ? [view.allow.header, view.allow.rules] : null).toEqual(
      allowHeader ? [allowHeader, allowRules] : null,
    );
    expect(view.deny ? [view.deny.header, view.deny.rules] : null).toEqual(denyHeader ? [denyHeader, denyRules] : null);
  });

  it("says what matched nothing, lower-cased in double quotes, and shows no group", () => {
    const view = grantView(big, on, " NoSuchRule ");
    expect(view).toMatchObject({ noMatchText: 'No rules match "nosuchrule"', allow: null, deny: null });
    expect(view.filterPlaceholder).toBe("Filter rules (26 allow · 6 deny)");
  });

  it("keeps the allow group while no tier is on, even under a filter", () => {
    const many = rules([], [], [], numbered("Bash(rm", 31));
    const view = grantView(many, off, "rm(3");
    expect(view.allow).toEqual({ header: "ALLOW · 0 rules · all tiers disabled", rules: [], emptyText: null });
    expect(view.deny?.header).toBe("DENY · 2 matches");
  });

  it("reads missing or odd lists from the back end as empty", () => {
    expect(toTierRules({ tier1ReadInspections: ["a", 3], deny: "rm" })).toEqual(rules(["a"], [], [], []));
    expect(grantView(null, on, "")).toMatchObject({ allowCount: 0, denyCount: 0 });
  });
});

describe("where the overlay opens", () => {
  it.each([
    [null, "general"],
    [{ section: "sync", openSyncLog: true }, "sync"],
    [{ section: "danger", openSyncLog: false }, "danger"],
    [{ section: "billing", openSyncLog: false }, "general"],
  ])("%j opens on %s", (target, section) => {
    expect(initialSection(target)).toBe(section);
  });
});

describe("last refreshed", () => {
  it("shows a time as local date and time, and nothing readable as not yet run", () => {
    const at = "2026-03-01T09:30:00Z";
    expect(lastRefreshed(at)).toBe(new Date(at).toLocaleString());
    for (const value of [null, undefined, "", "yesterday"]) expect(lastRefreshed(value)).toBe("Not yet run");
  });
});
