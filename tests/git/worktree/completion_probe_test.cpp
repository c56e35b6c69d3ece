// The completion probe over real folders and the installed git.
#include "git/worktree/completion_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "git_fixture.h"
#include "base/logging/log_capture.h"

namespace korvane::worktree {
namespace {

using testing::GitRepoTest;
using ::testing::MatchesRegex;
using testing::ScopedEnv;
using testing::write_text;
namespace fs = std::filesystem;

// Each test changes the real folder on disk, collects a probe and checks what it reports. The
// probe is a snapshot, so it has to be collected again after every change.
class CompletionProbeTest : public GitRepoTest {
 protected:
  fs::path task_dir() { return repo_ / ".korvane/tasks/t1"; }
};

TEST_F(CompletionProbeTest, DescribesTheTaskFolder) {
  // The completion mode is left out here, which shows that it defaults to "merge".
  auto present = collect_completion_probe(repo_, task_dir(), RemovalOutcome::removed_via_git, "junction", {});
  EXPECT_TRUE(present.task_dir_exists);
  EXPECT_TRUE(present.task_dir_is_dir);
  EXPECT_FALSE(present.task_dir_os_error);
  EXPECT_TRUE(present.tasks_dir_exists);
  EXPECT_EQ(present.removal_outcome, "removed_via_git");
  EXPECT_EQ(present.worktree_korvane_shape, "junction");
  EXPECT_EQ(present.completion_mode, "merge");
  // Only the shape of the version is checked, because the tests run with whatever git is
  // installed.
  EXPECT_THAT(present.git_version, MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));
  EXPECT_FALSE(present.korvane_is_local_only);

  fs::remove_all(task_dir());
  auto missing = collect_completion_probe(repo_, task_dir(), std::nullopt, "absent", {}, "pull_request");
  EXPECT_FALSE(missing.task_dir_exists);
  EXPECT_FALSE(missing.task_dir_is_dir);
  // The error number is set only when looking at the path failed; for a file or a folder that is
  // there it stays empty.
  EXPECT_EQ(missing.task_dir_os_error, ENOENT);
  // No removal outcome at all is reported in words, so a log can tell it from a removal that was
  // tried and failed.
  EXPECT_EQ(missing.removal_outcome, "not_attempted");
  EXPECT_EQ(missing.completion_mode, "pull_request");

  // A plain file in the folder's place exists without being a folder, and looking at it raises no
  // error.
  write_text(task_dir(), "a file now\n");
  auto file = collect_completion_probe(repo_, task_dir(), std::nullopt, "unknown", {});
  EXPECT_TRUE(file.task_dir_exists);
  EXPECT_FALSE(file.task_dir_is_dir);
  EXPECT_FALSE(file.task_dir_os_error);

  fs::remove(task_dir());
  // The link leads to a real folder, yet the probe reports no folder: it describes the link
  // itself, not its target.
  fs::create_directory_symlink(repo_ / "src", task_dir());
  auto link = collect_completion_probe(repo_, task_dir(), std::nullopt, "unknown", {});
  EXPECT_TRUE(link.task_dir_exists);
  EXPECT_FALSE(link.task_dir_is_dir);
}

TEST_F(CompletionProbeTest, ListsAtMost32ProjectFolderEntriesInByteOrder) {
  fs::remove_all(repo_ / ".korvane");
  // Starting at 100 gives every name three digits, so byte order and numeric order agree.
  for (int i = 0; i < 40; ++i) write_text(repo_ / ".korvane" / ("e" + std::to_string(100 + i)), "");
  write_text(repo_ / ".korvane/B-upper", "");  // upper case sorts first in byte order
  auto probe = collect_completion_probe(repo_, task_dir(), std::nullopt, "absent", {});
  // The count covers all 40 + 1 entries, although the list is cut at 32.
  EXPECT_EQ(probe.korvane_child_count, 41u);
  std::string expected = "B-upper";
  // B-upper takes the first of the 32 places, leaving 31 for e100 to e130.
  for (int i = 0; i < 31; ++i) expected += ",e" + std::to_string(100 + i);
  EXPECT_EQ(probe.korvane_children, expected);
  EXPECT_FALSE(probe.tasks_dir_exists);

  fs::remove_all(repo_ / ".korvane");
  // With a file in its place the folder cannot be listed. Count and names are then empty rather
  // than zero and "", which would describe an empty folder.
  write_text(repo_ / ".korvane", "not a folder\n");
  auto unlistable = collect_completion_probe(repo_, task_dir(), std::nullopt, "absent", {});
  EXPECT_FALSE(unlistable.korvane_dir_exists);
  EXPECT_FALSE(unlistable.korvane_child_count);
  EXPECT_FALSE(unlistable.korvane_children);
}

TEST_F(CompletionProbeTest, IgnoredProjectFolderAndMissingGit) {
  // The fixture has already committed files under .korvane, so the ignore rule alone is enough for
  // the folder to count as local only.
  write(".gitignore", ".korvane/\n");
  EXPECT_TRUE(collect_completion_probe(repo_, task_dir(), std::nullopt, "absent", {}).korvane_is_local_only);
  const fs::path empty = root_ / "empty-bin";
  fs::create_directories(empty);
  // PATH now names only an empty folder, so git cannot be started. The probe still returns, with
  // fallback values, even though the ignore rule is in place.
  ScopedEnv path("PATH", empty.string());
  auto probe = collect_completion_probe(repo_, task_dir(), std::nullopt, "absent", {});
  EXPECT_EQ(probe.git_version, "unknown");
  EXPECT_FALSE(probe.korvane_is_local_only);
}

TEST_F(CompletionProbeTest, WriteProblemDecidesWhetherToLog) {
  EXPECT_FALSE(completion_write_problem({}, task_dir()));
  // The write error is passed on even though the folder exists.
  EXPECT_EQ(completion_write_problem(fail("disk full"), task_dir()), "disk full");
  fs::remove_all(task_dir());
  // A write that reported success still counts as a problem when the folder is gone afterwards.
  EXPECT_EQ(completion_write_problem({}, task_dir()), "task directory missing after cleanup");
}

TEST_F(CompletionProbeTest, LogsOneEventWithTheFieldsInOrder) {
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scope(pipeline);
  // The fields not set here keep their defaults, which shows how missing values are logged: the
  // child count as -1 and the names as "unknown".
  CompletionProbe probe;
  probe.task_dir_os_error = 2;
  probe.completion_mode = "merge";
  probe.worktree_korvane_shape = "own_copy";
  probe.removal_outcome = "not_removed";
  probe.git_version = "2.39.5";
  log_completion_state_write_failure(probe, "task directory missing after cleanup");
  const auto events = capture->events();
  // Stops the test when no event arrived, since the lines below index the first one.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, logging::Level::Error);
  EXPECT_EQ(events[0].target, "korvane_lib::commands::tasks::completion_probe");
  EXPECT_EQ(events[0].message, "[complete_task] completion state write failed; task directory diagnostic");
  // A vector of pairs rather than a map, so the comparison also fixes the order of the fields.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"error", "task directory missing after cleanup"},
      {"task_dir_exists", "false"},
      {"task_dir_is_dir", "false"},
      {"task_dir_os_error", "2"},
      {"korvane_dir_exists", "false"},
      {"korvane_child_count", "-1"},
      {"korvane_children", "unknown"},
      {"tasks_dir_exists", "false"},
      {"korvane_is_local_only", "false"},
      {"completion_mode", "merge"},
      {"worktree_korvane_shape", "own_copy"},
      {"removal_outcome", "not_removed"},
      {"git_version", "2.39.5"},
  };
  EXPECT_EQ(events[0].fields, expected);
}

}  // namespace
}  // namespace korvane::worktree
