// Git calls that may reach a remote: bounded against a remote whose ssh never
// answers, no prompt and no standard input, a real failing push.
#include "git/worktree/timed_git.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "git_fixture.h"
#include "support/manual_clock.h"

namespace korvane::worktree {
namespace {

using testing::GitRepoTest;
using testing::ScopedEnv;
using namespace std::chrono_literals;

class RemoteGitTest : public GitRepoTest {};

TEST_F(RemoteGitTest, AStalledRemoteTimesOutAndNothingIsLeftRunning) {
  stall_origin();
  support::ManualClock limit_clock;
  auto running = std::async(std::launch::async, [&] {
    return run_remote_git({.folder = repo_,
                           .args = {"ls-remote", "origin"},
                           .limits = GitTimeLimits{},
                           .limit_clock = limit_clock.reader()},
                          500ms);
  });
  ASSERT_TRUE(stalled_ssh_started());
  EXPECT_EQ(running.wait_for(0s), std::future_status::timeout) << "the call ended before its limit passed";
  // Moved on until the call ends: its limit may have begun only after git had started ssh.
  ASSERT_TRUE(limit_clock.advance_until([&] { return running.wait_for(0s) == std::future_status::ready; }, 500ms))
      << "the limit passed and the call went on";
  auto output = running.get();
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_TRUE(output->timed_out());
  EXPECT_FALSE(output->ok());
  EXPECT_EQ(stalled_ssh_ended(), std::vector<bool>{true});
  EXPECT_EQ(remote_git_timeout_text("ls-remote", 1000ms), "git ls-remote timed out after 1s");
}

TEST_F(RemoteGitTest, NeverPromptsAndNeverReadsInput) {
  ScopedEnv prompt("GIT_TERMINAL_PROMPT", std::nullopt);
  // Given input is dropped: a credential helper or ssh must only ever see /dev/null.
  auto output = run_remote_git(
      {.folder = repo_,
       .args = {"-c", "alias.p=!test \"$GIT_TERMINAL_PROMPT\" = 0 && test \"$(readlink /proc/self/fd/0)\" = /dev/null",
                "p"},
       .input = std::string("secret\n"),
       .limits = GitTimeLimits{}});
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_TRUE(output->ok()) << output->err();
  EXPECT_FALSE(output->timed_out());
}

TEST_F(RemoteGitTest, ARefusedPushKeepsGitsMessage) {
  make_origin();
  git(origin_, {"config", "receive.denyDeletes", "true"});
  git({"push", "-q", "origin", "main:refs/heads/feature/t1"});
  auto refused = run_remote_git({.folder = repo_,
                                 .args = {"push", "--no-verify", "origin", "--delete", "feature/t1"},
                                 .limits = GitTimeLimits{}});
  ASSERT_TRUE(refused.has_value()) << refused.error();
  EXPECT_EQ(refused->code(), 1);
  EXPECT_NE(refused->err().find("deletion prohibited"), std::string::npos) << refused->err();
}

// Our fetches run in the builder's own checkout beside the builder's git: one landing between a
// builder's fetch and its merge (a `git pull`) must not change what that merge takes, neither to
// nothing to merge nor to another branch.
TEST_F(RemoteGitTest, OurFetchesLeaveTheBuildersFetchHeadAsItWas) {
  make_origin();
  git({"push", "-q", "origin", "main:refs/heads/task/other"});
  const std::string before = rev("refs/heads/main");
  const std::string theirs = commit_on("main", {{"theirs.txt", "pushed by a peer\n"}}, "peer work");
  git({"push", "-q", "origin", theirs + ":refs/heads/main"});
  git({"update-ref", "refs/heads/main", before});
  git({"fetch", "-q", "origin", "main"});
  const std::string fetched_by_the_builder = read(".git/FETCH_HEAD");
  ASSERT_NE(fetched_by_the_builder.find(theirs), std::string::npos) << fetched_by_the_builder;

  const std::vector<std::vector<std::string>> ours = {
      {"fetch", "origin"},
      {"fetch", "origin", "task/other:task/other"},
      {"-C", repo_.string(), "fetch", "--end-of-options", "origin", "+refs/heads/main:refs/remotes/origin/main"},
  };
  for (const auto& args : ours) {
    auto output = run_remote_git({.folder = repo_, .args = args, .limits = GitTimeLimits{}});
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_TRUE(output->ok()) << args.back() << ": " << output->err();
    EXPECT_EQ(read(".git/FETCH_HEAD"), fetched_by_the_builder) << args.back();
  }
  // Our fetches did fetch, and the builder's merge takes what the builder fetched.
  EXPECT_EQ(rev("refs/remotes/origin/main"), theirs);
  EXPECT_FALSE(rev("refs/heads/task/other").empty());
  git({"merge", "-q", "--ff-only", "FETCH_HEAD"});
  EXPECT_EQ(rev("HEAD"), theirs);
}

TEST_F(RemoteGitTest, AGitThatCannotStartIsAnError) {
  ScopedEnv no_git("PATH", root_.string());
  EXPECT_FALSE(run_remote_git({.folder = repo_, .args = {"fetch"}, .limits = GitTimeLimits{}}, 1s).has_value());
}

}  // namespace
}  // namespace korvane::worktree
