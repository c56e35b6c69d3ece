// The memory tool: the summary and body made of an agent's text, the
// importance it gave, and the argument checks that come before the store.
#include "task_tools_fixture.h"

#include "agents/docs/builtin_agent_documents.h"
#include "mcp/memory_tool/memory_text.h"
#include "store/memory/memory_entries.h"
#include "store/memory/memory_views.h"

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
      // A view's line copied whole: its list marker and trailer are the view's.
      {"- **Use pnpm** -- The lockfile is pnpm's. [source: t-1, importance: 0.8]",
       {"Use pnpm", "The lockfile is pnpm's.", 0.8f}},
      {"* **Use pnpm** -- always.  [source: t-1, importance: 1.5].", {"Use pnpm", "always.", 1.0f}},
      // A trailer that does not read, or one inside the text, is text.
      {"**Use pnpm** -- always [source: , importance: 0.8]", {"Use pnpm", "always [source: , importance: 0.8]"}},
      {"**A** -- [source: t-1, importance: 0.8] then more", {"A", "[source: t-1, importance: 0.8] then more"}},
      {"- [01JB] **Use pnpm** -- always.", {"Use pnpm", "always."}},
      {"- not a title", {"- not a title", "- not a title"}},
  };
  for (const auto& c : cases) EXPECT_EQ(summary_and_body(c.content), c.expected) << c.content;
  // The cut never ends inside a character: 76 ASCII bytes and a two-byte letter.
  const std::string wide = std::string(76, 'b') + "\u00e9" + std::string(10, 'c');
  EXPECT_EQ(summary_and_body(wide).summary, std::string(76, 'b') + "...");
}

TEST(MemoryText, ImportanceIsANumberOrATextHoldingOne) {
  const std::vector<std::pair<nlohmann::json, std::optional<float>>> cases{
      {0.7, 0.7f},
      {1, 1.0f},
      {" 0.25 ", 0.25f},
      {"+0.5", 0.5f},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"high", std::nullopt},
      {"", std::nullopt},
      {true, std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(importance_value(&value), expected) << value;
  EXPECT_EQ(importance_value(nullptr), std::nullopt);
}

class MemoryTool : public TaskToolsTest {
 protected:
  memory::MemoryEntriesCache cache_;
};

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
  const std::string stored =
      call_text("korvane_remember", {{"task_id", kTask}, {"content", "Use pnpm."}, {"category", "convention"}});
  EXPECT_FALSE(stored.starts_with("error:")) << stored;
}

// The consolidator's document shows the form of an entry; that very example,
// filled in, is stored as one entry and rendered with one trailer.
TEST_F(MemoryTool, TheConsolidatorsOwnExampleIsStoredAsTheEntryItShows) {
  const auto document = agent_docs::builtin_agent_document("memory-consolidator");
  ASSERT_TRUE(document.has_value());
  const std::size_t form = document->find("Entry text form");
  ASSERT_NE(form, std::string_view::npos);
  const std::size_t open = document->find("```text\n", form);
  ASSERT_NE(open, std::string_view::npos);
  const std::size_t start = open + 8;
  std::string example(document->substr(start, document->find("\n```", start) - start));
  const auto fill = [&](std::string_view placeholder, std::string_view value) {
    const std::size_t at = example.find(placeholder);
    ASSERT_NE(at, std::string::npos) << placeholder << " in " << example;
    example.replace(at, placeholder.size(), value);
  };
  fill("{Bold summary}", "Use pnpm");
  fill("{Context}", "The lockfile is pnpm's");

  const std::string stored = call_text(
      "korvane_remember", {{"task_id", kTask}, {"content", example}, {"category", "convention"}, {"importance", 0.8}});
  ASSERT_FALSE(stored.starts_with("error:")) << stored;
  auto entries = memory::load_memory_entry_records(cache_, repo_);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 1u);
  const memory::MemoryEntry& entry = entries->front();
  EXPECT_EQ(entry.summary, "Use pnpm");
  EXPECT_EQ(entry.content, "The lockfile is pnpm's.");
  const std::string line = "- [" + entry.id +
                           "] **Use pnpm** -- The lockfile is pnpm's. [source: " + std::string(kTask) +
                           ", importance: 0.8]\n";
  EXPECT_NE(read_text(repo_ / ".korvane/memory/project-facts.md").find("\n" + line), std::string::npos);

  // The line as the view shows it, handed back as an update, leaves the entry as it was.
  std::string shown = line;
  shown.pop_back();
  const std::string updated =
      call_text("korvane_remember", {{"task_id", kTask}, {"content", shown}, {"update_id", entry.id}});
  ASSERT_FALSE(updated.starts_with("error:")) << updated;
  auto again = memory::load_memory_entry_records(cache_, repo_);
  ASSERT_TRUE(again.has_value());
  ASSERT_EQ(again->size(), 1u);
  EXPECT_EQ(again->front().summary, entry.summary);
  EXPECT_EQ(again->front().content, entry.content);
  EXPECT_EQ(again->front().importance, 0.8f);
}

}  // namespace
}  // namespace korvane::mcp::testing
