// Replacing and inserting the story brief section of task.md.
#include <gtest/gtest.h>

#include "commands/tasks/creation/story_brief.h"

namespace korvane::creation {
namespace {

// Checks with_story_brief, which takes the text of a task.md and a brief and returns the new text,
// or an error when a front matter delimiter is missing. It replaces an existing brief section, or
// else inserts one before the first level-two heading or at the end. The tests work on strings
// alone and compare the whole result, so spacing is part of the contract.
constexpr std::string_view kHeader = "---\nkorvane:\n  id: t\n---";

// The header ends right after the closing dashes, so rest has to bring its own line break; doc("")
// is a document that stops at the delimiter.
std::string doc(std::string_view rest) { return std::string(kHeader) + std::string(rest); }

TEST(WithStoryBrief, PlacesAndReplacesTheSection) {
  struct Case {
    const char* what;
    std::string before;
    std::string brief;
    std::string after;
  };
  // A section is written as heading, empty line, brief, empty line, and blank lines right after
  // the front matter are dropped. In the third case "### Detail" goes with the old brief, because
  // only a level-two heading such as "## Next" ends the section.
  const Case cases[] = {
      {"no level-two heading: appended", doc("\n\n# Title\nSome text\n"), "New",
       doc("\n# Title\nSome text\n## Story Brief\n\nNew\n\n")},
      {"before the first level-two section", doc("\n\n# Title\n\n## What We're Building\nStuff\n"), "New",
       doc("\n# Title\n\n## Story Brief\n\nNew\n\n## What We're Building\nStuff\n")},
      {"replaced up to the next level-two heading",
       doc("\n\n# T\n\n## Story Brief\n\nOld\n### Detail\nmore\n\n## Next\nkeep\n"), "New",
       doc("\n# T\n\n## Story Brief\n\nNew\n\n## Next\nkeep\n")},
      {"a longer heading with the same start matches", doc("\n# T\n## Story Briefing\nOld\n"), "New",
       doc("\n# T\n## Story Brief\n\nNew\n\n")},
      {"empty body", doc(""), "B", doc("\n## Story Brief\n\nB\n\n")},
      {"empty brief accepted", doc("\n# T\n"), "", doc("\n# T\n## Story Brief\n\n\n\n")},
      {"white space before the opening delimiter is dropped", "  \n\t" + doc("\n# T\n"), "B",
       doc("\n# T\n## Story Brief\n\nB\n\n")},
      {"carriage returns normalised", doc("\r\n\r\n# T\r\nline\r\n"), "B", doc("\n# T\nline\n## Story Brief\n\nB\n\n")},
  };
  for (const auto& c : cases) {
    const auto out = with_story_brief(c.before, c.brief);
    ASSERT_TRUE(out) << c.what << ": " << out.error();
    EXPECT_EQ(*out, c.after) << c.what;
  }
}

// The result depends only on the text outside the section, so the brief saved in between leaves no
// trace.
TEST(WithStoryBrief, SavingTwiceEqualsSavingOnceWithTheSecondBrief) {
  const std::string original = doc("\n\n# T\n\n## Story Brief\n\nFirst\n\n## Plan\nsteps\n");
  const auto once = with_story_brief(original, "Second");
  const auto first = with_story_brief(original, "Other");
  ASSERT_TRUE(once && first);
  const auto twice = with_story_brief(*first, "Second");
  ASSERT_TRUE(twice);
  EXPECT_EQ(*twice, *once);
}

TEST(WithStoryBrief, ABriefWithItsOwnHeadingSplitsOnTheNextSave) {
  // The stored brief now contains a level-two heading of its own. The next save replaces only up
  // to "## Extra", so "part one" goes while "part two" stays on as a separate section.
  const auto first = with_story_brief(doc("\n# T\n"), "part one\n## Extra\npart two");
  ASSERT_TRUE(first);
  const auto second = with_story_brief(*first, "fresh");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, doc("\n# T\n## Story Brief\n\nfresh\n\n## Extra\npart two\n\n"));
}

TEST(WithStoryBrief, MissingDelimitersAreRefused) {
  const auto no_open = with_story_brief("# T\n", "b");
  ASSERT_FALSE(no_open);
  EXPECT_EQ(no_open.error(), "task.md missing opening --- frontmatter delimiter");
  // The opening line is there but no later line closes it, and the error names the delimiter that
  // is absent.
  const auto no_close = with_story_brief("---\nkorvane:\n  id: t\n# T\n", "b");
  ASSERT_FALSE(no_close);
  EXPECT_EQ(no_close.error(), "task.md missing closing --- frontmatter delimiter");
}

}  // namespace
}  // namespace korvane::creation
