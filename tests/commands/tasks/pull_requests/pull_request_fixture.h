// The closing commands' repository fixture with a bare origin, pull-request
// completion mode, and the fake `gh` (tests/tools/fake-gh) first on PATH.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/build_paths.h"
#include "commands/tasks/closing/closing_fixture.h"
#include "agents/pty/pty_session.h"

namespace korvane::pull_requests::testing {

namespace fs = std::filesystem;
using closing::testing::kTaskId;
using worktree::testing::read_text;
using worktree::testing::ScopedEnv;
using worktree::testing::write_text;

// Sets up a repository whose project closes tasks by pull request and whose gh is a script that
// answers from files. Tests and script meet in gh_dir_: answer() leaves replies there, the script
// logs its calls there, and gh_calls() reads them back. SetUp commits this config over the base
// fixture's before any task is written, then points PATH and the script's environment variable at
// the fake. The remaining helpers build waiting tasks and agent sessions for the tests to store
// and watch.
inline constexpr const char* kPullRequestConfig =
    "korvane:\n  version: '1'\n  defaults:\n    base_branch: main\n    completion_mode: pull_request\n";

// A session process that only notes that it was asked to stop.
class NotedProcess : public pty::SessionProcess {
 public:
  // The flag is shared with the test, which can still read it after the session has taken
  // ownership of the process.
  explicit NotedProcess(std::shared_ptr<bool> stopped) : stopped_(std::move(stopped)) {}
  void begin_stop(pty::StopKind, std::chrono::milliseconds) override { *stopped_ = true; }
  // Reports success without touching the flag, so a set flag means begin_stop was called.
  Result<void> kill_for_destroy(std::chrono::milliseconds) override { return {}; }

 private:
  std::shared_ptr<bool> stopped_;
};

class PullRequestTest : public closing::testing::ClosingTest {
 protected:
  void SetUp() override {
    ClosingTest::SetUp();
    make_origin();
    write(".korvane/config.yaml", kPullRequestConfig);
    commit_all("pull-request mode");
    gh_dir_ = root_ / "gh";
    fs::create_directories(gh_dir_);
    const char* path = std::getenv("PATH");
    // The fake's folder goes first so that its gh is found before an installed one, while git and
    // sh still come from the rest of PATH. If PATH is unset, /usr/bin:/bin takes its place.
    path_ = std::make_unique<ScopedEnv>(
        "PATH", support::source_dir() + "/tests/tools/fake-gh:" + (path ? path : "/usr/bin:/bin"));
    gh_env_ = std::make_unique<ScopedEnv>("KORVANE_FAKE_GH_DIR", gh_dir_.string());
  }

  // Restores the environment in the reverse order of SetUp, before the base fixture takes the
  // repository down.
  void TearDown() override {
    gh_env_.reset();
    path_.reset();
    ClosingTest::TearDown();
  }

  // What the fake gh answers for a call key (see tests/tools/fake-gh/gh).
  void answer(const std::string& key, const std::string& out, int exit_code = 0, const std::string& err = "") {
    write_text(gh_dir_ / (key + ".out"), out);
    // Written on each call, so a later answer for the same key also resets the exit code, to 0 by
    // default.
    write_text(gh_dir_ / (key + ".exit"), std::to_string(exit_code));
    // With an empty err, an .err file from an earlier answer for the key stays in place until
    // gh_dir_ is cleared.
    if (!err.empty()) write_text(gh_dir_ / (key + ".err"), err);
  }
  // Makes a branch usable as a file name: "feature/task-x" becomes "feature_task-x". Dots are
  // kept.
  static std::string flat(std::string branch) {
    for (char& c : branch) {
      if (c == '/') c = '_';
    }
    return branch;
  }
  // Answers a view by branch name. A view by number or by recorded URL uses a key such as
  // pr-view-7 instead.
  void answer_view(const std::string& id, const std::string& json) { answer("pr-view-" + flat("feature/" + id), json); }

  // Every gh call so far, one line each: "call [arg] [arg] ...".
  std::vector<std::string> gh_calls() const {
    std::vector<std::string> lines;
    std::istringstream in(read_text(gh_dir_ / "calls.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // PATH with git alone, so no gh can be found.
  std::unique_ptr<ScopedEnv> path_without_gh() {
    const fs::path bin = root_ / "git-only";
    fs::create_directories(bin);
    // Looks git up through the current PATH, so this has to happen before PATH is replaced below.
    const std::string real =
        worktree::decode_git_text(platform::run_process({.program = "sh", .args = {"-c", "command -v git"}})->out);
    // Throws if the link already exists, so call this once per test.
    fs::create_symlink(real, bin / "git");
    // The caller must hold on to the result; PATH is restored when it is destroyed.
    return std::make_unique<ScopedEnv>("PATH", bin.string());
  }

  // A task in release awaiting the merge of its recorded pull request.
  records::StateJson waiting_task(std::string_view id = kTaskId,
                                  std::optional<std::string> url = "https://github.com/acme/app/pull/7") {
    records::StateJson task = base_state("awaiting_merge", "release", id);
    task.worktree_base_branch = "main";
    // Without a url the task waits with no pull request on record.
    if (url) {
      // The opened event keeps its address under "url", while the merged and closed events use
      // "pr_url".
      task.events.push_back({{"type", "pull_request_opened"},
                             {"timestamp", "2026-01-02T00:00:00Z"},
                             {"url", *url},
                             {"base_branch", "main"}});
    }
    return task;
  }

  std::shared_ptr<bool> add_session(const std::string& session_id, std::string_view stage) {
    auto stopped = std::make_shared<bool>(false);
    auto session = std::make_shared<pty::PtySession>(session_id, std::string(kTaskId), std::string(stage),
                                                     std::make_unique<NotedProcess>(stopped));
    sessions_.push_back(session);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(state_->pty_manager.lock()->insert_session_with_limit(session));
    return stopped;
  }

  fs::path gh_dir_;
  std::unique_ptr<ScopedEnv> path_;
  std::unique_ptr<ScopedEnv> gh_env_;
};

}  // namespace korvane::pull_requests::testing
