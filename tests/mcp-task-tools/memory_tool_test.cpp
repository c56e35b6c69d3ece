// The memory tool: the summary and body made of an agent's text, the
// importance it gave, and the argument checks that come before the store.
#include "task_tools_fixture.h"

#include "mcp/memory_tool/memory_text.h"

namespace korvane::mcp::testing {
namespace {

TEST(MemoryText, ABoldTitleOrTheFirstSentenceBecomesTheSummary) {
  const std::string hundred(100, 'a');
  struct Case {
    std::string content;
    SummaryAndBody expected;
  };
  const std::vector<Case> cases{
      {"**Use pnpm** \u2014 the lockfile is pnpm's.", {"Use pnpm", "the lockfile is pnpm's."}},
      {"**Use pnpm** -- always", {"Use pnpm", "always"}},
      {"  Tabs over spaces. Always.  ", {"Tabs over spaces", "Tabs over spaces. Always."}},
      {"first line\nsecond", {"first line", "first line\nsecond"}},
      {std::string(60, 'x'), {std::string(60, 'x'), std::string(60, 'x')}},
      {hundred + ". Rest", {std::string(77, 'a') + "...", hundred + ". Rest"}},
      // No closing marker: the asterisks stay at the start of the summary.
      {"**Unclosed title. More", {"**Unclosed title", "**Unclosed title. More"}},
  };
  for (const auto& c : cases) EXPECT_EQ(summary_and_body(c.content), c.expected) << c.content;
  // The cut never ends inside a character: 76 ASCII bytes and a two-byte letter.
  const std::string wide = std::string(76, 'b') + "\u00e9" + std::string(10, 'c');
  EXPECT_EQ(summary_and_body(wide).summary, std::string(76, 'b') + "...");
}

TEST(MemoryText, ImportanceIsANumberOrATextHoldingOne) {
  const std::vector<std::pair<nlohmann::json, std::optional<float>>> cases{
      {0.7, 0.7f}, {1, 1.0f}, {" 0.25 ", 0.25f}, {"+0.5", 0.5f}, {"inf", std::nullopt},
      {"nan", std::nullopt}, {"high", std::nullopt}, {"", std::nullopt}, {true, std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(importance_value(&value), expected) << value;
  EXPECT_EQ(importance_value(nullptr), std::nullopt);
}

class MemoryTool : public TaskToolsTest {};

TEST_F(MemoryTool, ArgumentsAreCheckedBeforeTheStoreIsAsked) {
  struct Case {
    json arguments;
    std::string expected;
  };
  const std::vector<Case> cases{
      {{{"content", "x"}}, "error: Missing required argument: task_id"},
      {{{"task_id", kTask}, {"update_id", "a"}, {"archive_id", "b"}},
       "error: update_id, supersedes, and archive_id are mutually exclusive \u2014 pass at most one."},
      // Blank ids count as absent.
      {{{"task_id", kTask}, {"update_id", "  "}, {"archive_id", "b"}}, "error: Memory entry not found: b"},
      {{{"task_id", kTask}, {"category", "convention"}}, "error: Missing required argument: content"},
      {{{"task_id", kTask}, {"content", "Use pnpm."}}, "error: Missing required argument: category"},
  };
  for (const auto& c : cases) EXPECT_EQ(call_text("korvane_remember", c.arguments), c.expected) << c.arguments;
  EXPECT_TRUE(telemetry_->events().empty()) << "a refused call stored nothing to count";
  // Arguments that pass reach the store.
  const std::string stored = call_text("korvane_remember", {{"task_id", kTask}, {"content", "Use pnpm."}, {"category", "convention"}});
  EXPECT_FALSE(stored.starts_with("error:")) << stored;
}

}  // namespace
}  // namespace korvane::mcp::testing
