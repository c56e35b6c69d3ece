// Linking and unlinking external issues, and the story brief command, on real task files.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "commands/tasks/creation/create_task.h"
#include "commands/tasks/creation/creation_fixture.h"
#include "store/task_store/linked_issues.h"
#include "commands/tasks/creation/story_brief.h"
#include "platform/headless/headless_shell.h"

namespace korvane::creation {
namespace {

using records::LinkedIssue;
using task_store::add_linked_issue;
using task_store::link_issue;
using task_store::remove_linked_issue;
using task_store::unlink_issue;
namespace fs = std::filesystem;

// Exercises link_issue, unlink_issue and save_story_brief against a task that create_task has
// written to disk. SetUp makes one task and keeps its id; the tests change its task.md through
// these calls and read the result back as raw text or as parsed front matter. Some tests first
// overwrite or remove task.md by hand, to pin the error a damaged document gives. The last test
// runs both kinds of write from four threads beside a reader.
class LinkedIssuesTest : public testing::CreationTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because the shell and create_task both use state_.
    CreationTest::SetUp();
    auto app = std::make_shared<platform::HeadlessShell>(state_);
    const auto task = create_task(app, *state_, {.title = "Linked"});
    ASSERT_TRUE(task) << task.error();
    id_ = task->id;
  }

  // Folds a missing linked_issues key into an empty vector, so a test that cares about the key
  // itself must ask frontmatter() directly.
  std::vector<LinkedIssue> links() { return frontmatter(id_).linked_issues.value_or(std::vector<LinkedIssue>{}); }

  std::string id_;
};

TEST_F(LinkedIssuesTest, LinksAreAddedUpdatedInPlaceAndRemoved) {
  ASSERT_TRUE(
      link_issue(*state_, id_, {.system = "github", .id = "42", .url = "https://x.invalid/42", .title = "One"}));
  EXPECT_EQ(links(), (std::vector<LinkedIssue>{{"github", "42", "https://x.invalid/42", "One"}}));
  // The same id under another system is a separate link: the key is the pair of system and id, so
  // github 42 stays.
  ASSERT_TRUE(link_issue(*state_, id_, {.system = "linear", .id = "42"}));
  ASSERT_TRUE(link_issue(*state_, id_, {.system = "jira", .id = "J-1", .title = "Three"}));

  // Linking an existing pair replaces the whole entry but keeps its position. The url from the
  // first call is gone here because this call gives none; fields are not merged.
  const auto relinked = link_issue(*state_, id_, {.system = "github", .id = "42", .title = "Renamed"});
  ASSERT_TRUE(relinked) << relinked.error();
  const std::vector<LinkedIssue> expected = {{"github", "42", std::nullopt, "Renamed"},
                                             {"linear", "42", std::nullopt, std::nullopt},
                                             {"jira", "J-1", std::nullopt, "Three"}};
  EXPECT_EQ(links(), expected);
  EXPECT_EQ(relinked->linked_issues, expected);

  // Unlinking a pair that is not in the list succeeds and changes no link.
  ASSERT_TRUE(unlink_issue(*state_, id_, "github", "43"));
  EXPECT_EQ(links(), expected);
  ASSERT_TRUE(unlink_issue(*state_, id_, "linear", "42"));
  ASSERT_TRUE(unlink_issue(*state_, id_, "github", "42"));
  ASSERT_TRUE(unlink_issue(*state_, id_, "jira", "J-1"));
  // Removing the last link drops the key from the front matter instead of leaving an empty list
  // behind.
  EXPECT_FALSE(frontmatter(id_).linked_issues);
  EXPECT_EQ(task_md(id_).find("linked_issues"), std::string::npos);
}

TEST_F(LinkedIssuesTest, EveryRewriteLeavesOneEmptyLineBeforeTheTitle) {
  std::string text = task_md(id_);
  // The 13 characters are the closing delimiter line, one empty line and "# Linked" (4 + 1 + 8).
  // They become a heading with three blank lines above it, one of them ending in a carriage
  // return.
  text.replace(text.find("---\n\n# Linked"), 13, "---\n\n\n\r\n# Linked");
  worktree::testing::write_text(tasks() / id_ / "task.md", text);
  // No such link exists, yet the document is still rewritten, and that rewrite brings the spacing
  // back to one empty line.
  ASSERT_TRUE(unlink_issue(*state_, id_, "github", "1"));
  EXPECT_NE(task_md(id_).find("\n---\n\n# Linked\n"), std::string::npos) << task_md(id_);
  ASSERT_TRUE(link_issue(*state_, id_, {.system = "github", .id = "1"}));
  ASSERT_TRUE(link_issue(*state_, id_, {.system = "github", .id = "2"}));
  // The ids are quoted so that YAML reads them as text and not as the numbers 1 and 2. Two
  // rewrites in a row must not add further empty lines.
  EXPECT_NE(
      task_md(id_).find(
          "  linked_issues:\n  - system: github\n    id: '1'\n  - system: github\n    id: '2'\n---\n\n# Linked\n"),
      std::string::npos)
      << task_md(id_);
}

TEST_F(LinkedIssuesTest, FaultsLeaveTheDocumentAlone) {
  const auto bad_id = link_issue(*state_, "Bad/Id", {.system = "s", .id = "1"});
  ASSERT_FALSE(bad_id);
  EXPECT_EQ(bad_id.error(), "Invalid task ID: Bad/Id");
  const auto missing = unlink_issue(*state_, "task-none", "s", "1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Task directory not found: task-none");

  // Both delimiters are present, so the failure comes from parsing what stands between them, which
  // holds nothing but an id.
  worktree::testing::write_text(tasks() / id_ / "task.md", "---\nkorvane:\n  id: x\n---\n");
  const std::string broken = task_md(id_);
  const auto unparsable = link_issue(*state_, id_, {.system = "s", .id = "1"});
  ASSERT_FALSE(unparsable);
  EXPECT_TRUE(unparsable.error().starts_with("Failed to parse frontmatter YAML: ")) << unparsable.error();
  EXPECT_EQ(task_md(id_), broken);

  // Only the file goes; the task directory stays, so the error is about reading and not "Task
  // directory not found".
  fs::remove(tasks() / id_ / "task.md");
  const auto unreadable = link_issue(*state_, id_, {.system = "s", .id = "1"});
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().starts_with("Failed to read task.md: ")) << unreadable.error();
}

TEST_F(LinkedIssuesTest, SavingTheStoryBriefTouchesOnlyTheDocument) {
  const std::string state_before = worktree::testing::read_text(tasks() / id_ / "state.json");
  ASSERT_TRUE(save_story_brief(*state_, id_, "What we build"));
  const std::string text = task_md(id_);
  // The empty section of the new task is replaced, not joined by a second one. Saving a brief also
  // removes the empty line after the front matter, whereas a link rewrite keeps one there.
  EXPECT_TRUE(text.ends_with("---\n# Linked\n\n## Story Brief\n\nWhat we build\n\n")) << text;
  EXPECT_EQ(frontmatter(id_).stage, "scope");
  EXPECT_EQ(worktree::testing::read_text(tasks() / id_ / "state.json"), state_before);

  const auto missing = save_story_brief(*state_, "task-none", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Task directory not found: task-none");

  // With an opening delimiter but no closing one, the end of the front matter is unknown, so the
  // save is refused before anything is written.
  worktree::testing::write_text(tasks() / id_ / "task.md", "---\nno close\n");
  const auto refused = save_story_brief(*state_, id_, "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "task.md missing closing --- frontmatter delimiter");
  EXPECT_EQ(task_md(id_), "---\nno close\n");
}

// Four threads saving the brief and linking issues on one task: no write fails,
// no read sees a torn document, and the end holds every link and one brief.
TEST_F(LinkedIssuesTest, ConcurrentBriefsAndLinksNeitherTearNorLoseTheDocument) {
  constexpr int kEach = 40;
  // Atomic because the writers and the reader update them at the same time; reads only serves the
  // failure message.
  std::atomic<int> failed{0}, torn{0}, reads{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      ++reads;
      const std::string text = worktree::testing::read_text(tasks() / id_ / "task.md");
      std::size_t briefs = 0;
      for (auto at = text.find("## Story Brief"); at != std::string::npos; at = text.find("## Story Brief", at + 1))
        ++briefs;
      // Exactly one heading is right from the first read on, since a new task already has an empty
      // Story Brief section.
      if (!records::parse_task_frontmatter(text) || briefs != 1) ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 2; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        if (!save_story_brief(*state_, id_, "brief " + std::to_string(t) + "-" + std::to_string(i))) ++failed;
      }
    });
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // The ranges do not overlap: writer 0 links 0 to 39 and writer 1 links 1000 to 1039, so no
        // link updates another.
        if (!link_issue(*state_, id_, {.system = "github", .id = std::to_string(t * 1000 + i)})) ++failed;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // Set only after the writers have joined, so the reader keeps polling through all of their
  // writes.
  done = true;
  reader.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
  std::set<std::string> ids;
  for (const auto& link : links()) ids.insert(link.id);
  // An update lost between two writers would leave fewer than 2 * 40 = 80 distinct ids.
  EXPECT_EQ(ids.size(), 2u * kEach);
  const std::string text = task_md(id_);
  EXPECT_EQ(text.find("## Story Brief"), text.rfind("## Story Brief")) << text;
  // Each brief writer saves in order, so the last save overall is number 39 of one of the two.
  // Link rewrites must carry that body along unchanged.
  EXPECT_TRUE(text.ends_with("brief 0-39\n\n") || text.ends_with("brief 1-39\n\n")) << text;
}

}  // namespace
}  // namespace korvane::creation
