// Sections with nothing under them are left out of a rendered stage document.
import { describe, expect, it } from "vitest";
import { withoutEmptySections } from "./emptySections";

describe("withoutEmptySections", () => {
  it.each([
    [
      "an empty heading at the end",
      "## Story Brief\nA greeting.\n\n## Requirements\n\n",
      "## Story Brief\nA greeting.\n",
    ],
    ["an empty heading before a sibling", "## Story Brief\n\n## Requirements\n- greet\n", "## Requirements\n- greet\n"],
    ["a parent whose subsections are all empty", "# Scope\n## Brief\n\n### Notes\n## Plan\n", ""],
    [
      "a parent with one written subsection",
      "# Scope\n## Brief\n\n## Plan\nStep one\n",
      "# Scope\n\n## Plan\nStep one\n",
    ],
    [
      "a heading-looking line inside a code fence",
      "## Example\n```md\n## not a heading\n```\n",
      "## Example\n```md\n## not a heading\n```\n",
    ],
    ["text without headings", "Plain words\n", "Plain words\n"],
    ["a hash without a space is text", "## Tags\n#hashtag\n", "## Tags\n#hashtag\n"],
  ])("%s", (_, input, expected) => {
    expect(withoutEmptySections(input).trim()).toBe(expected.trim());
  });
});
