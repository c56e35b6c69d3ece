// Title derivation, issue-reference parsing and the creation options as tables of cases.
import { describe, expect, it } from "vitest";
import { PRESETS } from "../autonomy/gatePolicy";
import { DEFAULT_MODELS } from "../tasks/stages";
import {
  checkBaseBranch,
  chooseAutonomy,
  chooseComplexity,
  chooseModel,
  choosePolicy,
  initialChoices,
  policiesToSend,
  seedComplexity,
  seedTaskType,
} from "./creationOptions";
import { backlogItemChanges } from "./creationFlows";
import { parseIssueReference } from "./issueReference";
import { firstImageItem, imageExtension } from "./pastedImages";
import { deriveTaskTitle } from "./taskTitle";

const eighty = "a".repeat(80);
// 30 words of 7 letters: 239 characters, longer than any title.
const rambling = Array.from({ length: 30 }, (_, i) => `word${String(i).padStart(3, "0")}`).join(" ");

describe("deriveTaskTitle", () => {
  it.each([
    ["empty text", "   \n  ", ""],
    ["a short line, trimmed", "  Add dark mode  ", "Add dark mode"],
    ["exactly 80 characters on one line", eighty, eighty],
    ["81 characters without a sentence stay whole", "b".repeat(81), "b".repeat(81)],
    ["81 characters with a first sentence", `Fix the login bug. ${"c".repeat(62)}`, "Fix the login bug."],
    [
      "two sentences under 80 on one line are their own title",
      "Fix the bug. Then ship it.",
      "Fix the bug. Then ship it.",
    ],
    [
      "the same with more lines takes the first sentence",
      "Fix the bug. Then ship it.\nIt fails on Mondays.",
      "Fix the bug.",
    ],
    ["a first line that is blank is skipped", "\n   \nAdd export\nwith CSV and JSON", "Add export"],
    ["a full stop not followed by whitespace ends no sentence", "Bump to v1.2.3 now\nand tag it", "Bump to v1.2.3 now"],
    [
      "a first sentence past 80 characters is kept whole",
      `${"d".repeat(90)}. Then more.\nsecond`,
      `${"d".repeat(90)}.`,
    ],
    [
      "a real title past 80 characters is never cut",
      "Let the builder choose which model and how much effort each stage of the pipeline uses. Then save it.",
      "Let the builder choose which model and how much effort each stage of the pipeline uses.",
    ],
    ["a first sentence too long for a title is cut on a word with an ellipsis", rambling, `${rambling.slice(0, 151)}…`],
    ["one word too long for a title is cut where it stands", "e".repeat(200), `${"e".repeat(159)}…`],
    ["characters outside the basic plane count once and are not split", `${"😀".repeat(161)}`, `${"😀".repeat(159)}…`],
  ])("%s", (_case, text, title) => {
    expect(deriveTaskTitle(text)).toBe(title);
  });
});

describe("parseIssueReference", () => {
  it.each([
    [
      "a Linear link with its slug, key upper-cased",
      "https://linear.app/acme/issue/acm-482/rate-limit-the-export-endpoint",
      { system: "linear", id: "ACM-482" },
    ],
    ["a GitHub issue", "https://github.com/octo/repo/issues/12", { system: "github-issues", id: "12" }],
    [
      "a GitHub issue link with a comment anchor",
      "http://github.com/octo/repo/issues/7#issuecomment-1",
      { system: "github-issues", id: "7" },
    ],
    ["a Jira cloud issue", "https://acme.atlassian.net/browse/proj-7", { system: "jira", id: "PROJ-7" }],
    [
      "a self-hosted Jira under /jira",
      "https://tracker.example.com/jira/browse/OPS-31",
      { system: "jira", id: "OPS-31" },
    ],
    [
      "a GitLab issue in a nested group",
      "https://gitlab.example.com/team/sub/app/-/issues/99",
      { system: "gitlab-issues", id: "99" },
    ],
  ])("%s", (_case, text, expected) => {
    expect(parseIssueReference(`  ${text} `)).toEqual({ ...expected, url: text });
  });

  it.each([
    ["a bare upper-case key is a Linear key without a link", "ENG-12", { system: "linear", id: "ENG-12", url: null }],
    ["a bare key in lower case", "eng-12", null],
    ["a GitHub pull request is no issue", "https://github.com/octo/repo/pull/12", null],
    ["an issue path on a host that is not GitHub's", "https://example.com/octo/repo/issues/12", null],
    ["a link that is not on the web", "ftp://github.com/octo/repo/issues/12", null],
    ["a key inside a sentence", "see ENG-12", null],
    ["nothing", "", null],
  ])("%s", (_case, text, expected) => {
    expect(parseIssueReference(text)).toEqual(expected);
  });
});

describe("creation options", () => {
  it.each([
    ["xs", "easy"],
    ["s", "easy"],
    ["m", "medium"],
    ["l", "hard"],
    ["xl", "epic"],
    [undefined, "medium"],
    ["huge", "medium"],
  ])("a backlog item of size %s starts as %s", (size, complexity) => {
    expect(seedComplexity(size)).toBe(complexity);
  });

  it.each([
    ["the item's type first", "bug", "improvement", "bug"],
    ["the caller's default without an item", undefined, "improvement", "improvement"],
    ["a task when neither names a known type", "chore", undefined, "task"],
  ])("the type comes from %s", (_case, itemType, defaultType, expected) => {
    expect(seedTaskType(itemType, defaultType)).toBe(expected);
  });

  it("starts from the complexity's models and the drive gates, and a complexity replaces every model", () => {
    const start = initialChoices("task", "medium");
    expect(start).toMatchObject({
      models: DEFAULT_MODELS.medium,
      autonomy: "drive",
      policies: PRESETS.drive,
      advancedOpen: false,
      baseBranchOverride: "",
    });
    const hand = chooseModel(start, "review", "haiku");
    expect(hand.models).toEqual({ ...DEFAULT_MODELS.medium, review: "haiku" });
    expect(hand.complexity).toBe("medium");
    expect(chooseComplexity(hand, "epic").models).toEqual(DEFAULT_MODELS.epic);
    // The tables are copied, never shared: a later change of one slot leaves the defaults alone.
    expect(DEFAULT_MODELS.medium.review).toBe("sonnet");
  });

  it("a preset replaces every gate; one gate changes alone and the preset shown stays", () => {
    const delegated = chooseAutonomy(initialChoices("task", "medium"), "delegate");
    expect(delegated.policies).toEqual(PRESETS.delegate);
    const custom = choosePolicy(delegated, "release", "auto");
    expect(custom.autonomy).toBe("delegate");
    expect(custom.policies).toEqual({ ...PRESETS.delegate, release: "auto" });
    expect(PRESETS.delegate.release).toBe("stop");
  });

  it("sends no gate map while every gate stops, and the whole map once one goes on", () => {
    expect(policiesToSend(PRESETS.drive)).toBeNull();
    const one = { ...PRESETS.drive, review: "auto" as const };
    expect(policiesToSend(one)).toEqual(one);
  });

  it.each([
    ["a blank override uses the project default", "  ", ["main"], true, { ok: true, override: null }],
    ["a known branch, trimmed", " develop ", ["main", "develop"], true, { ok: true, override: "develop" }],
    [
      "an unknown branch is refused",
      "nope",
      ["main"],
      true,
      { ok: false, error: '"nope" is not a branch in this repo. Pick an existing branch.' },
    ],
    ["before the list has loaded the application checks", "nope", [], false, { ok: true, override: "nope" }],
    ["an empty list checks nothing", "nope", [], true, { ok: true, override: "nope" }],
  ])("%s", (_case, typed, branches, loaded, expected) => {
    expect(checkBaseBranch(typed, branches, loaded)).toEqual(expected);
  });

  it.each([
    ["nothing changed", { id: "b", title: "Dark mode", type: "task" }, "Dark mode", "task", {}],
    ["only the title", { id: "b", title: "Dark mode", type: "task" }, "Dark theme", "task", { title: "Dark theme" }],
    ["only the type", { id: "b", title: "Dark mode", type: "task" }, "Dark mode", "bug", { itemType: "bug" }],
    [
      "an item without a type gets the chosen one",
      { id: "b", title: "Dark mode" },
      "Dark mode",
      "task",
      { itemType: "task" },
    ],
  ] as const)("a backlog item's edits: %s", (_case, item, title, type, changes) => {
    expect(backlogItemChanges({ ...item }, title, type)).toEqual(changes);
  });
});

describe("pasted images", () => {
  const item = (type: string) => ({ type }) as DataTransferItem;
  it.each([
    ["image/jpeg", "jpg"],
    ["image/png", "png"],
    ["image/webp", "webp"],
    ["image/", "png"],
  ])("%s is saved as .%s", (mime, extension) => {
    expect(imageExtension(mime)).toBe(extension);
  });

  it("takes the first image of a paste and passes text by", () => {
    const first = item("image/png");
    expect(firstImageItem([item("text/plain"), first, item("image/jpeg")])).toBe(first);
    expect(firstImageItem([item("text/plain")])).toBeNull();
    expect(firstImageItem(undefined)).toBeNull();
  });
});
