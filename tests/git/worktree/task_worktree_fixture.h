// A task worktree made by create_worktree on top of GitRepoTest, with helpers to
// commit on the task side (in the worktree) and read sync outcomes.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "git_fixture.h"
#include "git/worktree/base_sync_outcome.h"
#include "git/worktree/worktree_create.h"

namespace korvane::worktree::testing {

class TaskWorktreeTest : public GitRepoTest {
 protected:
  static constexpr const char* kTaskId = "task-login-ab12";

  // Creates the worktree (or attaches it to an existing feature branch).
  void open_worktree() {
    auto info = create_worktree(repo_, kTaskId, "main", std::nullopt, {});
    ASSERT_TRUE(info) << info.error();
    wt_ = info->worktree_path;
  }

  std::string branch() const { return std::string("feature/") + kTaskId; }

  // A commit made in the worktree as an agent would (none deletes the file).
  std::string task_commit(const std::vector<std::pair<std::string, std::optional<std::string>>>& files,
                          const std::string& message = "task work") {
    for (const auto& [path, content] : files) {
      if (content) {
        write_text(wt_ / path, *content);
        git(wt_, {"add", "--", path});
      } else {
        git(wt_, {"rm", "-q", "--", path});
      }
    }
    git(wt_, {"commit", "-q", "-m", message});
    return git(wt_, {"rev-parse", "HEAD"});
  }

  std::string head() { return git(wt_, {"rev-parse", "HEAD"}); }

  static std::string conflict_text(const Result<BaseSyncOutcome>& outcome) {
    EXPECT_TRUE(outcome.has_value()) << outcome.error();
    if (!outcome) return "";
    const auto* conflict = std::get_if<BaseSyncConflict>(&*outcome);
    EXPECT_NE(conflict, nullptr) << "not a conflict";
    return conflict ? conflict->message : "";
  }

  static BaseSyncSynced synced(const Result<BaseSyncOutcome>& outcome) {
    EXPECT_TRUE(outcome.has_value()) << outcome.error();
    if (!outcome) return {};
    const auto* done = std::get_if<BaseSyncSynced>(&*outcome);
    EXPECT_NE(done, nullptr) << (std::holds_alternative<BaseSyncConflict>(*outcome)
                                     ? std::get<BaseSyncConflict>(*outcome).message
                                     : std::string("already up to date"));
    return done ? *done : BaseSyncSynced{};
  }

  fs::path wt_;
};

}  // namespace korvane::worktree::testing
