// The consolidator's working context document from real files, and when a
// completed task is consolidated: the decision on the counter and the tier,
// and the counter kept in project.json.
#include <gtest/gtest.h>

#include "store/memory/memory_metadata.h"
#include "knowledge/memory_consolidation/consolidation_context_document.h"
#include "knowledge/memory_consolidation/consolidation_trigger.h"
#include "support/task_project.h"
#include "support/temp_folder.h"

namespace korvane::memory_consolidation {
namespace {

namespace fs = std::filesystem;

// Each test writes real files under root_ (the project) and folder_ (the task's own folder), then
// checks the text or decision that comes back.
class ConsolidationContext : public support::TaskProjectTest {
 protected:
  fs::path memory() const { return root_ / ".korvane" / "memory"; }
  // A failed build is recorded as a test failure but gives an empty string, so the caller's own
  // comparisons still run.
  std::string document(std::string_view task_id = support::kTaskId) {
    auto built = build_consolidation_context(root_, task_id);
    EXPECT_TRUE(built) << built.error();
    return built.value_or(std::string());
  }
};

// A section is its heading, a newline and the file's text, with a blank-line separator before the
// next one. The file's own last newline stays, so "# Profile\n" is followed by two more newlines.
// Only the entries lose their trailing blank lines: "{\"id\":\"a\"}\n\n" leaves one newline before
// the closing fence. The four views without a file keep their headings, with nothing under them.
TEST_F(ConsolidationContext, EveryFileGoesInWholeAndOnlyTheEntriesAreTrimmed) {
  support::write_text(root_ / ".korvane" / "project.md", "# Profile\n");
  support::write_text(folder_ / "task.md", "---\nid: x\n---\nBody\n");
  support::write_text(folder_ / "state.json", "{\"status\":\"completed\"}");
  support::write_text(memory() / "entries.jsonl", "{\"id\":\"a\"}\n\n");
  support::write_text(memory() / "decisions.md", "# Decisions\n\n- one\n");
  support::write_text(memory() / "project.json", "{\n  \"tasks_since_consolidation\": 0\n}");

  EXPECT_EQ(document(),
            "## Project Profile\n# Profile\n\n\n"
            "## Task Body\n---\nid: x\n---\nBody\n\n\n"
            "## Task State (state.json)\n```json\n{\"status\":\"completed\"}\n```\n\n"
            "## Memory Entries (entries.jsonl \u2014 authoritative)\n```jsonl\n{\"id\":\"a\"}\n```\n\n"
            "## Current Memory Files (rendered .md \u2014 reference only)\n"
            "### Project Facts\n\n\n"
            "### Builder Preferences\n\n\n"
            "### Decisions\n# Decisions\n\n- one\n\n\n"
            "### Workflows\n\n\n"
            "### Mistakes\n\n\n"
            "## Memory Metadata (project.json)\n```json\n{\n  \"tasks_since_consolidation\": 0\n}\n```");
}

TEST_F(ConsolidationContext, MissingFilesLeaveTheirSectionsOutAndTheViewsEmpty) {
  // A valid id without a task folder, and a memory folder with only the entries.
  support::write_text(memory() / "entries.jsonl", "{\"id\":\"a\"}\n");
  // Here the views come last, so "### Mistakes" ends in a single newline: the separator goes
  // between sections, not after the final one.
  EXPECT_EQ(document("task-without-folder"),
            "## Memory Entries (entries.jsonl \u2014 authoritative)\n```jsonl\n{\"id\":\"a\"}\n```\n\n"
            "## Current Memory Files (rendered .md \u2014 reference only)\n"
            "### Project Facts\n\n\n### Builder Preferences\n\n\n### Decisions\n\n\n### Workflows\n\n\n### Mistakes\n");
}

TEST_F(ConsolidationContext, FilesReachedThroughALinkOrNotUtf8AreLeftOut) {
  support::TempFolder outside;
  support::write_text(outside.path() / "secret.md", "private\n");
  fs::create_symlink(outside.path() / "secret.md", root_ / ".korvane" / "project.md");
  // The byte 0xff occurs nowhere in valid UTF-8. The space after it matters, as a hex escape would
  // swallow any hex digits that follow.
  support::write_text(folder_ / "task.md", std::string("bad \xff bytes\n"));
  // document() also expects the build to succeed, so an unusable file costs its own section and
  // not the whole context.
  const std::string text = document();
  EXPECT_EQ(text.find("private"), std::string::npos);
  EXPECT_EQ(text.find("## Project Profile"), std::string::npos);
  EXPECT_EQ(text.find("## Task Body"), std::string::npos);
}

TEST_F(ConsolidationContext, TaskIdsThatAreNoIdsAreRefused) {
  struct Case {
    std::string id;
    std::string error;
  };
  // "../x" would climb out of the folder it is joined to, and the refusal repeats the id. The
  // empty id has a message of its own.
  for (const Case& c : {Case{"../x", "Invalid task ID: ../x"}, Case{"", "Task ID must not be empty"}}) {
    auto built = build_consolidation_context(root_, c.id);
    ASSERT_FALSE(built.has_value()) << c.id;
    EXPECT_EQ(built.error(), c.error);
  }
}

// An empty tier leaves workflow unset, which stands for a task that was never classified.
records::StateJson task_of_tier(std::string tier) {
  records::StateJson task;
  if (!tier.empty()) task.workflow = records::WorkflowClassification{.tier = std::move(tier)};
  return task;
}

TEST(ConsolidationDecision, CounterAndTierDecide) {
  struct Case {
    std::uint32_t counter;
    std::string tier;
    bool consolidate;
    std::uint32_t after;
  };
  // A completion counts first: 1 becomes 2 and waits, 2 becomes 3 and consolidates, which resets
  // the counter to 0. "full" consolidates at once, but "Full" does not match it. "trivial" raises
  // the counter without starting anything, so the next standard task may find it well past three.
  // At the largest 32-bit value the counter stays put instead of wrapping to 0.
  for (const Case& c : {
           Case{0, "standard", false, 1},
           Case{1, "standard", false, 2},
           Case{2, "standard", true, 0},
           Case{0, "full", true, 0},
           Case{5, "trivial", false, 6},
           Case{6, "standard", true, 0},
           Case{1, "", false, 2},
           Case{2, "", true, 0},
           Case{0, "Full", false, 1},
           Case{4294967295u, "trivial", false, 4294967295u},
       }) {
    const ConsolidationDecision decision = decide_consolidation(c.counter, task_of_tier(c.tier));
    EXPECT_EQ(decision.consolidate, c.consolidate) << c.counter << " " << c.tier;
    EXPECT_EQ(decision.counter, c.after) << c.counter << " " << c.tier;
  }
}

// Three trivial completions bring the counter to 3, where a standard task would have started a
// run. Reading it back through the metadata loader shows that each call stored its count for the
// next.
TEST_F(ConsolidationContext, CompletionsThatStartNothingRaiseTheKeptCounter) {
  for (int i = 0; i < 3; ++i)
    trigger_consolidation(app_, root_, support::kTaskId, task_of_tier("trivial"), std::nullopt, std::nullopt);
  EXPECT_EQ(memory::load_project_memory_meta(root_).tasks_since_consolidation, 3u);
  EXPECT_TRUE(emitted("korvane:consolidation-started").empty());
}

}  // namespace
}  // namespace korvane::memory_consolidation
