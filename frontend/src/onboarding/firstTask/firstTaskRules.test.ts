// The first-task view's rules: how a suggested brief reads, what a picked suggestion becomes,
// and which pasted texts the import accepts.
import { describe, expect, it } from "vitest";
import { importInputOf, ISSUE_FIELD_HINT, issueFieldLine, NOT_AN_ISSUE_YET } from "./issueField";
import { splitBrief, suggestionRawText } from "./suggestionBrief";

describe("a suggested brief", () => {
  it.each([
    ["Add a CSV export\nUsers ask for it weekly", "Add a CSV export", "Users ask for it weekly"],
    ["  Add a CSV export  \n\n  Users ask for it  \n", "Add a CSV export", "Users ask for it"],
    ["Add a CSV export\r\nUsers ask for it", "Add a CSV export", "Users ask for it"],
    ["What\nwhy one\nwhy two", "What", "why one\nwhy two"],
    ["Only one line, no reason given", "Only one line, no reason given", ""],
    ["What only\n   \n", "What only", ""],
    ["\nThe reason alone", "", "The reason alone"],
    ["", "", ""],
  ])("%j reads as %j and %j", (brief, what, why) => {
    expect(splitBrief(brief)).toEqual({ what, why });
  });

  it("counts a brief that is no text as empty", () => {
    for (const brief of [undefined, null, 7, { text: "x" }]) expect(splitBrief(brief)).toEqual({ what: "", why: "" });
  });

  it("becomes the title, a blank line and the brief, trimmed", () => {
    expect(suggestionRawText("Add a CSV export", "Export rows\nUsers ask for it\n")).toBe(
      "Add a CSV export\n\nExport rows\nUsers ask for it",
    );
    expect(suggestionRawText("  Title only", "")).toBe("Title only");
    expect(suggestionRawText(undefined, "Brief only")).toBe("Brief only");
  });
});

describe("the issue field", () => {
  it.each([
    [
      "https://linear.app/acme/issue/ACM-482/rate-limit-the-export-endpoint",
      { sourceSystem: "linear", sourceId: "ACM-482" },
    ],
    ["https://github.com/acme/api/issues/17", { sourceSystem: "github-issues", sourceId: "17" }],
    ["https://acme.atlassian.net/browse/OPS-9", { sourceSystem: "jira", sourceId: "OPS-9" }],
    ["https://gitlab.com/acme/group/api/-/issues/3", { sourceSystem: "gitlab-issues", sourceId: "3" }],
  ])("imports the link %s with its address", (text, expected) => {
    expect(importInputOf(`  ${text} `)).toEqual({ ...expected, sourceUrl: text });
    expect(issueFieldLine(text, null)).toEqual({ text: ISSUE_FIELD_HINT, isError: false });
  });

  it("imports a bare upper-case key as a Linear issue with no address", () => {
    expect(importInputOf("ACM-482")).toEqual({ sourceSystem: "linear", sourceId: "ACM-482", sourceUrl: null });
  });

  it.each([
    "acm-482",
    "ACM-",
    "ACM482",
    "fix the export",
    "https://example.com/acme/issue/ACM-1",
    "ftp://linear.app/acme/issue/ACM-1",
    "-ACM-1",
  ])("refuses %j and says it is not an issue link yet", (text) => {
    expect(importInputOf(text)).toBeNull();
    expect(issueFieldLine(text, null)).toEqual({ text: NOT_AN_ISSUE_YET, isError: false });
  });

  it("shows the hint while empty and the import's failure while there is one", () => {
    expect(issueFieldLine("", null)).toEqual({ text: ISSUE_FIELD_HINT, isError: false });
    expect(issueFieldLine("   ", null)).toEqual({ text: ISSUE_FIELD_HINT, isError: false });
    expect(issueFieldLine("ACM-482", "Issue not found")).toEqual({ text: "Issue not found", isError: true });
    expect(issueFieldLine("nonsense", "Issue not found")).toEqual({ text: "Issue not found", isError: true });
  });
});
