// The four outcomes of a bounded run, for git and for any other program.
#include "git/readiness/timed_run.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/temp_folder.h"
#include "git/worktree/git_fixture.h"

namespace korvane::readiness {
namespace {

using namespace std::chrono_literals;
using Kind = TimedRunOutcome::Kind;

// Runs short commands through run_git_with_timeout and run_process_with_timeout and checks which
// kind each run ends in. The git half covers success, a failing command and a git that cannot
// start; the other half covers a failing shell, a run past its limit and a missing program. Both
// calls return the same TimedRunOutcome, and its error_text is checked where a command ran and
// failed.
TEST(TimedRun, GitOutcomesCarryTheTrimmedErrorOfAFailure) {
  worktree::testing::isolate_git_environment();
  support::TempFolder folder;
  EXPECT_EQ(run_git_with_timeout({.args = {"--version"}, .limits = worktree::GitTimeLimits{}}, 5s).kind,
            Kind::succeeded);

  // The path lies in a fresh temporary folder, so ls-remote fails on this machine without reaching
  // a network.
  const TimedRunOutcome missing = run_git_with_timeout(
      {.args = {"ls-remote", (folder.path() / "absent.git").string()}, .limits = worktree::GitTimeLimits{}}, 5s);
  EXPECT_EQ(missing.kind, Kind::failed);
  EXPECT_TRUE(missing.error_text.starts_with("fatal: '")) << missing.error_text;
  EXPECT_FALSE(missing.error_text.ends_with("\n")) << missing.error_text;

  // Created after the real ls-remote above, which must reach git; from here that subcommand is
  // made to fail at its start.
  worktree::testing::GitCallRecorder recorder(worktree::testing::fail_to_start({"ls-remote"}));
  EXPECT_EQ(run_git_with_timeout({.args = {"ls-remote", "origin"}, .limits = worktree::GitTimeLimits{}}, 5s).kind,
            Kind::not_started);
}

TEST(TimedRun, OtherProgramsRunWithoutPromptsAndWithinTheLimit) {
  // The shell writes two blanks, the variable and a line feed to stderr, so an error_text of
  // exactly "0" shows both that GIT_TERMINAL_PROMPT was set to 0 and that both ends were trimmed.
  platform::ProcessCommand prompt{.program = "sh",
                                  .args = {"-c", "printf '  %s\\n' \"$GIT_TERMINAL_PROMPT\" >&2; exit 3"}};
  const TimedRunOutcome failed = run_process_with_timeout(prompt, 5s);
  EXPECT_EQ(failed.kind, Kind::failed);
  EXPECT_EQ(failed.error_text, "0");

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run_process_with_timeout({.program = "sh", .args = {"-c", "sleep 30"}}, 200ms).kind, Kind::timed_out);
  // Well short of the sleep, however slow the kill and the reap on a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);

  EXPECT_EQ(run_process_with_timeout({.program = "korvane-no-such-program"}, 5s).kind, Kind::not_started);
}

}  // namespace
}  // namespace korvane::readiness
