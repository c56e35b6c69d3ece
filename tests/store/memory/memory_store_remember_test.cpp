// korvane_remember as an agent calls it, through the real MCP server and the
// application's dispatcher: each of its four operations changes the project's
// memory files, answers its one line, and announces the change.
#include <gtest/gtest.h>

#include "mcp/review_tools/agent_server_fixture.h"
#include "store/memory/memory_entries.h"

namespace korvane::mcp::testing {
namespace {

// Drives one tool through a chain of calls in which each step works on the entry the previous one
// left. The answers are compared as text, while entries() and view() read the project's files
// afresh to show what was stored and rendered. The order of calls matters: the ids taken from the
// first and third calls feed the later ones.
class RememberThroughTheServer : public AgentServerTest {
 protected:
  std::vector<records::MemoryEntry> entries() const {
    return *memory::load_memory_entry_records(cache_, project_.path());
  }
  // Mutable because entries() is const and still hands the cache to the loader.
  mutable memory::MemoryEntriesCache cache_;
  std::string view(std::string_view name) const { return support::read_text(korvane() / "memory" / std::string(name)); }
};

TEST_F(RememberThroughTheServer, StoresRewritesReplacesAndArchives) {
  connect_as("implementation", "t-1");
  auto stored = call("korvane_remember", {{"task_id", "t-1"},
                                          {"category", "convention"},
                                          {"content", "**Use pnpm** -- the lockfile is pnpm's."},
                                          {"importance", "0.8"}});
  ASSERT_FALSE(stored.is_error) << stored.text;
  ASSERT_EQ(entries().size(), 1u);
  const std::string id = entries()[0].id;
  // No summary was passed: the bold lead of the content became it, and the rest became the body.
  // The convention category decides that the entry shows in project-facts.md.
  EXPECT_EQ(stored.text, "Memory stored in project-facts.md (" + id + "): \"Use pnpm\" [importance: 0.8]");
  EXPECT_NE(view("project-facts.md")
                .find("- [" + id + "] **Use pnpm** -- the lockfile is pnpm's. [source: t-1, importance: 0.8]\n"),
            std::string::npos)
      << view("project-facts.md");

  // The spaces around the id are trimmed before the lookup, as the answer shows.
  auto updated =
      call("korvane_remember", {{"task_id", "t-1"}, {"update_id", " " + id + " "}, {"content", "Use pnpm 9."}});
  EXPECT_EQ(updated, ok("Memory entry updated (" + id + "); project-facts.md regenerated."));
  // An update without an importance does not keep the old 0.8 but sets 0.5. The new summary is the
  // content without its final stop.
  EXPECT_EQ(entries()[0].importance, 0.5f);
  EXPECT_EQ(entries()[0].summary, "Use pnpm 9");

  auto replaced = call("korvane_remember", {{"task_id", "t-1"}, {"supersedes", id}, {"content", "Use bun."}});
  ASSERT_FALSE(replaced.is_error) << replaced.text;
  // The replaced entry stays in the store, so there are two, with the new one at the end. It was
  // given no category and takes over convention from the entry it supersedes.
  ASSERT_EQ(entries().size(), 2u);
  const std::string fresh = entries()[1].id;
  EXPECT_EQ(replaced.text, "Memory entry " + fresh + " supersedes " + id + "; project-facts.md regenerated.");
  EXPECT_EQ(entries()[1].source_task_id, "t-1");
  EXPECT_EQ(entries()[1].category, "convention");

  EXPECT_EQ(call("korvane_remember", {{"task_id", "t-1"}, {"archive_id", fresh}}),
            ok("Memory entry archived (" + fresh + "); project-facts.md regenerated."));
  // One entry is superseded and the other archived, so neither is shown and the headings remain
  // alone.
  EXPECT_EQ(view("project-facts.md"), "# Project Facts\n\n## Tech Stack\n\n\n## Conventions\n\n\n## Patterns\n\n\n");
  EXPECT_EQ(call("korvane_remember", {{"task_id", "t-1"}, {"archive_id", "nope"}}),
            error("Memory entry not found: nope"));
  // Category names are matched by case, so the capital letter makes this one unknown.
  EXPECT_EQ(call("korvane_remember", {{"task_id", "t-1"}, {"category", "Convention"}, {"content", "x"}}),
            error("Unknown memory category: Convention"));

  std::vector<std::string> changes;
  for (const auto& emit : events())
    if (emit.event == "memory:entries-changed") changes.push_back(json::parse(emit.payload_json).value("action", ""));
  // Six calls after the connection give four changes: the unknown id and the unknown category were
  // refused and announced nothing.
  EXPECT_EQ(changes, (std::vector<std::string>{"insert", "update", "supersede", "archive"}));
}

}  // namespace
}  // namespace korvane::mcp::testing
