// Time-limited git against a remote whose ssh never answers, and a real failing push.
#include "worktree/timed_git.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "git_fixture.h"

namespace korvane::worktree {
namespace {

using testing::GitRepoTest;
using testing::ScopedEnv;
using Kind = TimedRunOutcome::Kind;
namespace fs = std::filesystem;

// Runs real git processes under a time limit and checks each way a run can end: timed out,
// succeeded, failed or not started. The timeout test also follows the ssh child through /proc,
// where a zombie counts as dead because it no longer runs.
bool alive(pid_t pid) {
  const std::string stat = testing::read_text("/proc/" + std::to_string(pid) + "/stat");
  // The command name may itself hold a parenthesis, so the last one is sought. In "412 (sleep) S
  // 1" it is at index 10 and the state at 12.
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

class TimedGitTest : public GitRepoTest {
 protected:
  // An ssh that records its pid and sleeps: a remote that never answers.
  fs::path hanging_ssh() {
    const fs::path script = root_ / "slow-ssh";
    // exec keeps the shell's pid, so the recorded number is that of the sleep itself.
    testing::write_text(script, "#!/bin/sh\necho $$ > '" + (root_ / "ssh.pid").string() + "'\nexec sleep 30\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }
};

TEST_F(TimedGitTest, AHangingRemoteTimesOutAndNothingIsLeftRunning) {
  const fs::path ssh = hanging_ssh();
  const auto start = std::chrono::steady_clock::now();
  const TimedRunOutcome outcome = run_git_with_time_limit(
      {.folder = repo_, .args = {"-c", "core.sshCommand=" + ssh.string(), "ls-remote", "ssh://example.invalid/r.git"}},
      std::chrono::milliseconds(500));
  EXPECT_EQ(outcome.kind, Kind::timed_out);
  // Far below the script's 30 seconds, so waiting for the sleep to finish would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  const std::string pid_text = testing::read_text(root_ / "ssh.pid");
  ASSERT_FALSE(pid_text.empty());
  const pid_t ssh_pid = std::stoi(pid_text);
  // Allows about a second for the process to disappear, since a kill takes effect asynchronously.
  for (int i = 0; i < 200 && alive(ssh_pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(alive(ssh_pid));
}

TEST_F(TimedGitTest, SuccessFailureAndNoPrompt) {
  ScopedEnv prompt("GIT_TERMINAL_PROMPT", std::nullopt);
  // The alias exits with 0 only if git sees the variable as 0.
  const TimedRunOutcome env = run_git_with_time_limit(
      {.folder = repo_, .args = {"-c", "alias.p=!test \"$GIT_TERMINAL_PROMPT\" = 0", "p"}}, std::chrono::seconds(20));
  EXPECT_EQ(env.kind, Kind::succeeded);

  make_origin();
  git(origin_, {"config", "receive.denyDeletes", "true"});
  // The branch must exist on origin for its deletion to be refused by the setting above.
  git({"push", "-q", "origin", "main:refs/heads/feature/t1"});
  const TimedRunOutcome refused = run_git_with_time_limit(
      {.folder = repo_, .args = {"push", "--no-verify", "origin", "--delete", "feature/t1"}}, std::chrono::seconds(20));
  EXPECT_EQ(refused.kind, Kind::failed);
  EXPECT_NE(refused.stderr_text.find("deletion prohibited"), std::string::npos) << refused.stderr_text;
  EXPECT_EQ(refused.stderr_text, decode_git_text(refused.stderr_text));  // trimmed
}

TEST_F(TimedGitTest, AGitThatCannotStartIsNotStarted) {
  // With PATH reduced to this folder, no git is found.
  ScopedEnv no_git("PATH", root_.string());
  EXPECT_EQ(run_git_with_time_limit({.folder = repo_, .args = {"status"}}, std::chrono::seconds(1)).kind,
            Kind::not_started);
}

}  // namespace
}  // namespace korvane::worktree
