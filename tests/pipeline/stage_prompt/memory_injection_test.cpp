// Memory injection over a small real memory store: which entries are taken,
// in which order, where the budget stops, and what the usage log records.
#include <gtest/gtest.h>

#include "store/memory/memory_injection.h"
#include "store/memory/memory_store.h"
#include "store/memory/memory_usage_log.h"
#include "pipeline/stage_prompt/prompt_project.h"

namespace korvane::memory {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;
using stage_prompt::testing::PromptProject;

// The default views for inject, each a file name with the heading printed for it. Their order is
// also the section order, so an id list taken across several views depends on it: a fact comes
// before a decision whatever their importance.
const std::vector<MemoryView> kAllViews{{"project-facts.md", "Facts"},
                                        {"builder-preferences.md", "Preferences"},
                                        {"decisions.md", "Decisions"},
                                        {"workflows.md", "Workflows"},
                                        {"mistakes.md", "Mistakes"}};

std::string inject(const PromptProject& project, const std::vector<MemoryView>& views = kAllViews) {
  auto text = load_memory_for_injection(project.state(), project.root(), "task-a", "review", views);
  EXPECT_TRUE(text.has_value()) << text.error();
  return text.value_or(std::nullopt).value_or("<none>");
}

// The ids in the order their lines appear.
std::vector<std::string> ids_in(const std::string& text) {
  std::vector<std::string> ids;
  // Takes the text between "- [" and the next "]": in "- [e3]" at position 0 the bracket is at 5,
  // so the length is 5 - 0 - 3 = 2. A summary or content containing "- [" would be counted as an
  // id too, so the test entries avoid it.
  for (auto at = text.find("- ["); at != std::string::npos; at = text.find("- [", at + 1))
    ids.push_back(text.substr(at + 3, text.find(']', at) - at - 3));
  return ids;
}

// The views are passed with Mistakes first, and the output keeps that order. Both "mistake" and
// "anti-pattern" land under Mistakes, "tech-stack" under Facts, and e4 with its unknown category
// in neither.
TEST(MemoryInjectionTest, LayoutPerViewInTheCallersOrder) {
  PromptProject project;
  project.add_memory({{"id", "e1"},
                      {"category", "anti-pattern"},
                      {"summary", "No sleeps"},
                      {"content", "Tests never sleep."},
                      {"importance", 0.75},
                      {"sourceTaskId", "task-x"}});
  project.add_memory(
      {{"id", "e2"}, {"category", "tech-stack"}, {"summary", "C++23"}, {"content", "g++ 12"}, {"importance", 0.25}});
  // This content already ends in periods, so none is added, while e2's "g++ 12" gets one. With
  // importance 1 the entry also precedes e1, although it was added later.
  project.add_memory(
      {{"id", "e3"}, {"category", "mistake"}, {"summary", "Ends twice"}, {"content", "Done.."}, {"importance", 1}});
  project.add_memory({{"id", "e4"}, {"category", "unknown-kind"}});
  // Importance is printed with one decimal. 0.75 and 0.25 are exact in binary, so both are true
  // ties and round to the even digit: 0.8 and 0.2. The text ends without a line break.
  EXPECT_EQ(inject(project, {{"mistakes.md", "Mistakes"}, {"project-facts.md", "Facts"}}),
            "## Project Memory\n"
            "### Mistakes\n"
            "- [e3] **Ends twice** -- Done.. [source: task-a, importance: 1.0]\n"
            "- [e1] **No sleeps** -- Tests never sleep. [source: task-x, importance: 0.8]\n"
            "### Facts\n"
            "- [e2] **C++23** -- g++ 12. [source: task-a, importance: 0.2]");
}

TEST(MemoryInjectionTest, OnlyTheRequestedViewsWithActiveEntries) {
  PromptProject project;
  project.add_memory({{"category", "mistake"}});
  project.add_memory({{"category", "decision"}, {"archived", true}});
  const std::string text = inject(project, {{"decisions.md", "Decisions"}, {"mistakes.md", "Mistakes"}});
  // The title's own line break is at index 17, so searching from 19 skips it and finds the end of
  // the second line. The compared text is therefore the title and the first heading.
  EXPECT_EQ(text.substr(0, text.find('\n', 19)), "## Project Memory\n### Mistakes");
  // The archived entry was the one decision, so its view loses the heading as well as the entry.
  EXPECT_EQ(text.find("Decisions"), std::string::npos);
}

TEST(MemoryInjectionTest, RankingKeys) {
  // Importance decides first, and the three entries at 0.5 are then split by their ratings. One
  // helpful against three noise still beats no rating: a plain difference of the counts would give
  // -2 and put rated-noise below never-rated.
  PromptProject project;
  project.add_memory({{"id", "low"}, {"importance", 0.1}});
  project.add_memory({{"id", "never-rated"}, {"importance", 0.5}});
  project.add_memory({{"id", "rated-helpful"}, {"importance", 0.5}, {"helpfulCount", 2}});
  project.add_memory({{"id", "rated-noise"}, {"importance", 0.5}, {"helpfulCount", 1}, {"noiseCount", 3}});
  project.add_memory({{"id", "high"}, {"importance", 0.9}});
  EXPECT_EQ(ids_in(inject(project)),
            (std::vector<std::string>{"high", "rated-helpful", "rated-noise", "never-rated", "low"}));

  // Here no entry sets an importance or a rating, so the times decide. Any entry that has been
  // read precedes the unread ones, latest read first: read-old beats never-read-new despite the
  // later creation date. Unread entries go by creation, newest first, and equal dates keep the
  // order of adding, which is why tie-first comes last.
  PromptProject by_time;
  by_time.add_memory({{"id", "never-read-new"}, {"createdAt", "2026-09-01T00:00:00Z"}});
  by_time.add_memory({{"id", "read-old"}, {"lastUsedAt", "2026-01-01T00:00:00Z"}});
  by_time.add_memory({{"id", "read-recent"}, {"lastUsedAt", "2026-05-01T00:00:00Z"}});
  by_time.add_memory({{"id", "never-read-old"}, {"createdAt", "2025-01-01T00:00:00Z"}});
  by_time.add_memory({{"id", "tie-first"}, {"createdAt", "2025-01-01T00:00:00Z"}});
  EXPECT_EQ(ids_in(inject(by_time)),
            (std::vector<std::string>{"read-recent", "read-old", "never-read-new", "never-read-old", "tie-first"}));
}

// An entry whose line is `bytes` long (without its line break).
json entry_of_line_bytes(std::string id, std::size_t bytes) {
  // Must match the injected line exactly, including the period added after the content and the
  // source and importance shown for an entry that sets neither. With a one-letter id the frame is
  // 50 bytes, so a 99-byte line gets 49 x's. `bytes` must not be below the frame size, or the
  // unsigned subtraction wraps.
  const std::string frame = "- [" + id + "] **s** -- . [source: task-a, importance: 0.5]";
  return {{"id", id}, {"summary", "s"}, {"content", std::string(bytes - frame.size(), 'x')}};
}

// Each line costs its bytes plus one for the line break: 11899 + 1 + 99 + 1 = 12000 still fits.
// Headings are not counted, since that case leaves no room for them. The first entry is taken
// whatever its size, and the first one that does not fit ends the walk.
TEST(MemoryInjectionTest, BudgetOf12000BytesEndsTheWalk) {
  struct Case {
    std::vector<std::size_t> line_bytes;
    std::vector<std::string> taken;
  };
  const std::vector<Case> cases{
      {{5000, 5000, 1000}, {"a", "b", "c"}},  // 11003 in all
      {{6000, 6000, 100}, {"a"}},             // the second would make 12002; the short third is not taken either
      {{13000, 100}, {"a"}},                  // a single long entry is injected alone
      {{11899, 99}, {"a", "b"}},              // exactly 12000
      {{11900, 100}, {"a"}},                  // 12002
  };
  for (const auto& c : cases) {
    PromptProject project;
    // One letter per line, so a case can hold at most three lines.
    const std::string names = "abc";
    for (std::size_t i = 0; i < c.line_bytes.size(); ++i)
      project.add_memory(entry_of_line_bytes(std::string(1, names[i]), c.line_bytes[i]));
    EXPECT_EQ(ids_in(inject(project)), c.taken) << c.line_bytes.front();
  }
}

TEST(MemoryInjectionTest, ReadsGoToTheUsageLogWithOneTimestamp) {
  PromptProject project;
  project.add_memory({{"id", "first"}, {"importance", 0.9}});
  project.add_memory({{"id", "archived"}, {"archived", true}});
  project.add_memory({{"id", "replaced"}, {"supersededBy", "first"}});
  project.add_memory({{"id", "second"}, {"category", "decision"}});
  // This call also writes the log that the rest of the test reads, so a wrong selection stops the
  // test here. The archived and the superseded entry must be missing from both the text and the
  // log.
  ASSERT_EQ(ids_in(inject(project)), (std::vector<std::string>{"first", "second"}));

  auto records = read_usage_records(project.root());
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].entry_id, "first");
  EXPECT_EQ((*records)[1].entry_id, "second");
  // The sweep's cursor is a timestamp, so reads of one injection that share theirs fall on the
  // same side of it.
  EXPECT_EQ((*records)[0].timestamp, (*records)[1].timestamp);
  EXPECT_EQ((*records)[0].task_id, "task-a");
  EXPECT_EQ((*records)[0].stage, "review");
  // Reads the raw text because parsed records would hide the key order. The expected prefix stops
  // at the opening quote of the timestamp, whose value changes from run to run.
  const std::string line = support::read_text(usage_log_path(project.root()));
  EXPECT_TRUE(line.starts_with(R"({"entryId":"first","taskId":"task-a","stage":"review","timestamp":")")) << line;
}

TEST(MemoryInjectionTest, NothingQualifyingGivesNoneAndLeavesTheLogAlone) {
  PromptProject empty;
  auto none = load_memory_for_injection(empty.state(), empty.root(), "task-a", "design", kAllViews);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, std::nullopt);
  EXPECT_FALSE(fs::exists(empty.korvane() / "memory"));

  PromptProject archived_only;
  archived_only.add_memory({{"archived", true}});
  // An active entry, but its view is not among the two requested below, so it counts no more than
  // the archived one.
  archived_only.add_memory({{"category", "workflow"}});
  auto also_none =
      load_memory_for_injection(archived_only.state(), archived_only.root(), "task-a", "design",
                                {{"project-facts.md", "Facts"}, {"builder-preferences.md", "Preferences"}});
  ASSERT_TRUE(also_none.has_value());
  EXPECT_EQ(*also_none, std::nullopt);
  EXPECT_FALSE(fs::exists(usage_log_path(archived_only.root())));
}

TEST(MemoryInjectionTest, UnreadableEntriesFileIsTheOnlyError) {
  PromptProject project;
  // Writing a file beneath entries.jsonl makes that path a directory, which cannot be read as a
  // file. A store with no entries file at all is no error, as the empty project in the test above
  // shows.
  project.write(".korvane/memory/entries.jsonl/inside", "");
  EXPECT_FALSE(load_memory_for_injection(project.state(), project.root(), "task-a", "review", kAllViews).has_value());
}

}  // namespace
}  // namespace korvane::memory
