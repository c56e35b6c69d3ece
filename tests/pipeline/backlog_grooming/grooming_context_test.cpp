// The grooming context: the raw paste as stored, and the project facts whole
// up to 6000 characters, cut there with a note when longer, left out when
// missing, blank or reached through a link; and the context tool's answers.
#include <gtest/gtest.h>

#include "pipeline/backlog_grooming/grooming_context.h"
#include "grooming_fixture.h"
#include "mcp/context_tools/context_tools.h"

namespace korvane::backlog_grooming::testing {
namespace {

constexpr std::string_view kPasteBlock = "## Raw paste from the builder (verbatim)\n---\nIdea bli-facts-1\n---";
constexpr std::string_view kFactsHeading =
    "\n\n## Project facts\n\nUse this to pick a `module` that matches the codebase:\n\n";
constexpr std::string_view kTruncationNote =
    "\n\n... (truncated, see .korvane/memory/project-facts.md for full content)";

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

class GroomingContextTest : public GroomingTest {
 protected:
  fs::path facts_file() const { return root_ / ".korvane" / "memory" / "project-facts.md"; }
};

TEST_F(GroomingContextTest, TheFactsAreGivenWholeUpTo6000CharactersAndCutThere) {
  put_item(item_of("bli-facts-1", "running"));
  struct Case {
    const char* what;
    std::optional<std::string> facts;  // none: no facts file
    std::string expected_after_paste;
  };
  // "é" is two bytes: the count is of characters, and a cut never splits one.
  const std::string six_thousand = repeated("é", 5999) + "x";
  const Case cases[] = {
      {"no facts file", std::nullopt, ""},
      {"only white space", " \n\t\n ", ""},
      {"short facts, trimmed", "\n  # Facts\n\n- C++\n\n", std::string(kFactsHeading) + "# Facts\n\n- C++"},
      {"exactly 6000 characters", "\n" + six_thousand + "\n", std::string(kFactsHeading) + six_thousand},
      {"6001 characters", six_thousand + "é", std::string(kFactsHeading) + six_thousand + std::string(kTruncationNote)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(facts_file());
    if (c.facts) support::write_text(facts_file(), *c.facts);
    auto context = build_grooming_context(root_, "bli-facts-1");
    ASSERT_TRUE(context) << context.error();
    EXPECT_EQ(*context, std::string(kPasteBlock) + c.expected_after_paste);
  }

  // A facts file that is a link is not followed.
  fs::remove(facts_file());
  support::write_text(root_ / "elsewhere.md", "secret facts");
  fs::create_symlink(root_ / "elsewhere.md", facts_file());
  auto linked = build_grooming_context(root_, "bli-facts-1");
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_EQ(*linked, kPasteBlock);
}

TEST_F(GroomingContextTest, TheContextToolAnswersTheContextOrTheItemsLoadError) {
  put_item(item_of("bli-facts-1", "running"));
  auto answered = mcp::get_backlog_context(app_, {{"grooming_id", "bli-facts-1"}});
  ASSERT_TRUE(answered) << answered.error();
  ASSERT_EQ(answered->size(), 1u);
  EXPECT_EQ(answered->front().text, std::string(kPasteBlock));

  const std::vector<std::pair<json, std::string>> refusals = {
      {{{"grooming_id", "bli-gone-2"}},
       "Failed to read backlog item bli-gone-2: No such file or directory (os error 2)"},
      {{{"grooming_id", "../x"}}, "Invalid backlog item ID: ../x"},
      {{{"grooming_id", ""}}, "Backlog item ID must not be empty"},
  };
  for (const auto& [arguments, text] : refusals) {
    auto refused = mcp::get_backlog_context(app_, arguments);
    ASSERT_FALSE(refused) << arguments.dump();
    EXPECT_EQ(refused.error(), text);
  }
}

}  // namespace
}  // namespace korvane::backlog_grooming::testing
