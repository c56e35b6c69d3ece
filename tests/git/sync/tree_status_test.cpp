// Grouping the project folder's git status into artifact-commit changes.
#include "git/sync/tree_status.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/logging/log_capture.h"
#include "git/worktree/git_fixture.h"
#include "git/worktree/git_time_limits.h"
#include "git/worktree/hung_hook.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;

// Runs the grouping over a table of literal porcelain texts, then runs the scan itself on a real
// repository; both are held against the same ChangeGroup values of action text, scope and paths. A
// scan that cannot finish answers an empty list, just as a clean tree does, so an empty answer
// alone proves little. The hung hook test therefore also reads the captured log, where the warning
// tells a failed scan from a clean one.
struct Case {
  const char* name;
  const char* porcelain;
  std::vector<ChangeGroup> expected;
};

TEST(GroupPorcelainStatus, GroupsPerTaskBacklogAndScaffold) {
  const std::vector<Case> cases = {
      {"untracked task", "?? .korvane/tasks/t-1/\n", {{"create", TaskScope{"t-1"}, {".korvane/tasks/t-1"}}}},
      {"update wins over create",
       " M .korvane/tasks/t-1/state.json\n?? .korvane/tasks/t-1/notes.md\n",
       {{"update", TaskScope{"t-1"}, {".korvane/tasks/t-1"}}}},
      {"delete names the task",
       " D .korvane/tasks/t-2/task.md\n",
       {{"delete t-2", TaskScope{"t-2"}, {".korvane/tasks/t-2"}}}},
      {"backlog items",
       "?? .korvane/backlog/idea-a.md\n M .korvane/backlog/idea-b.md\n",
       {{"create idea-a; update idea-b", BacklogScope{}, {".korvane/backlog"}}}},
      {"scaffold names in byte order",
       " M .korvane/config.yaml\n?? .korvane/README.md\n",
       {{"update README.md, config.yaml", ScaffoldScope{}, {".korvane/README.md", ".korvane/config.yaml"}}}},
      {"rename counts for the new path",
       "R  .korvane/tasks/a/x.md -> .korvane/tasks/b/x.md\n",
       {{"update", TaskScope{"b"}, {".korvane/tasks/b"}}}},
      {"unknown project folder", "?? .korvane/\n", {}},
      {"byte order of ids",
       "?? .korvane/tasks/t-9/\n?? .korvane/tasks/t-10/\r\n",
       {{"create", TaskScope{"t-10"}, {".korvane/tasks/t-10"}}, {"create", TaskScope{"t-9"}, {".korvane/tasks/t-9"}}}},
      {"temporary files a crash left",
       "?? .korvane/tasks/t-1/.state.json.0123456789abcdef.tmp\n"
       "?? .korvane/.config.yaml.fedcba9876543210.tmp\n?? .korvane/backlog/.idea.md.0000000000000000.tmp\n",
       {}},
      {"a temporary file beside a real change",
       "?? .korvane/tasks/t-1/.state.json.0123456789abcdef.tmp\n"
       " M .korvane/tasks/t-1/state.json\n",
       {{"update", TaskScope{"t-1"}, {".korvane/tasks/t-1"}}}},
      {"outside the project folder and short lines", "?? src/x\nM\n?? \"korvane/x\"\n", {}},
      {"all three kinds in order",
       "?? .korvane/memory/a.md\n D .korvane/backlog/old.md\n M .korvane/tasks/t/state.json\n",
       {{"update", TaskScope{"t"}, {".korvane/tasks/t"}},
        {"delete old", BacklogScope{}, {".korvane/backlog"}},
        {"update memory", ScaffoldScope{}, {".korvane/memory"}}}},
  };
  // The case name is the failure message, since a mismatch in the loop would otherwise not tell
  // which row it came from.
  for (const auto& c : cases) EXPECT_EQ(group_porcelain_status(c.porcelain), c.expected) << c.name;
}

class TreeStatusTest : public worktree::testing::GitRepoTest {};

TEST_F(TreeStatusTest, ReadsTheRealStatusOfTheProjectFolder) {
  // Nothing has been written yet, so this pins that the fixture's committed tree gives no groups
  // of its own.
  EXPECT_TRUE(korvane_tree_status(repo_, {}).empty());
  write(".korvane/tasks/t1/state.json", "{\"changed\": true}\n");
  // By default git quotes and octal-escapes path bytes outside ASCII, so this id checks that the
  // scan gives back the plain UTF-8 name.
  write(".korvane/tasks/tâche-2/task.md", "new\n");
  write("src/app.txt", "outside\n");
  // t1 is an update because its state.json is already committed, while the second folder is new to
  // git. The file under src adds no group.
  const std::vector<ChangeGroup> expected = {{"update", TaskScope{"t1"}, {".korvane/tasks/t1"}},
                                             {"create", TaskScope{"tâche-2"}, {".korvane/tasks/tâche-2"}}};
  EXPECT_EQ(korvane_tree_status(repo_, {}), expected);
  // A folder without a repository is answered with an empty list, not with an exception.
  EXPECT_TRUE(korvane_tree_status(root_ / "not-a-repo", {}).empty());
}

// git status writes the refreshed index, which runs post-index-change: a hook
// that hangs there ends the scan within the limit, with a warning naming it.
TEST_F(TreeStatusTest, AHungHookEndsTheScanWithinItsLimitAndTheWarningNamesIt) {
  using namespace std::chrono_literals;
  const worktree::testing::HungHook hook(repo_, "post-index-change", root_);
  // Short beside the hook's sleep, and counted only once the hook runs.
  const worktree::GitTimeLimits limits = hook.outlasted({.hook_commands = 4000ms, .plumbing = 4000ms});
  // The same bytes with another time: only the index's record of the file changes.
  const fs::path state = repo_ / ".korvane/tasks/t1/state.json";
  // With the time an hour back, the file's stat data no longer match the index, so git compares
  // the content, finds it equal and has an entry to refresh. Without this step there might be no
  // index to write, and the hook would not run.
  fs::last_write_time(state, fs::file_time_type::clock::now() - std::chrono::hours(1));

  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  const auto started = std::chrono::steady_clock::now();
  // The tree has no real change, so this would hold for a finished scan as well; the warning
  // compared at the end shows that the limit struck.
  EXPECT_TRUE(korvane_tree_status(repo_, limits).empty());
  // The limit is 4 s; the other 16 s are room for a slow machine, still far from waiting for a
  // hook that hangs.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_TRUE(hook.group_gone());
  std::vector<std::string> warnings;
  for (const auto& event : capture->events()) {
    if (event.level != logging::Level::Warn) continue;
    // An event without an error field adds an empty text, so it shows up as a difference in the
    // comparison below.
    warnings.push_back(event.message + ": " + event.field("error").value_or(""));
  }
  // Comparing the whole list also pins that there is exactly one warning. Its "4 s" comes from the
  // 4000 ms set above, so the two have to change together.
  EXPECT_EQ(warnings, std::vector<std::string>{"artifact scan: git status did not run; no changes listed: git status "
                                               "timed out after 4 s (a hook of the repository may hang: "
                                               "post-index-change)"});
}

}  // namespace
}  // namespace korvane::sync
