// The git runner and the repository queries against real git.
#include "git/worktree/git_runner.h"

#include <gtest/gtest.h>

#include "git_fixture.h"
#include "git/worktree/git_attempts.h"
#include "git/worktree/repo_queries.h"
#include "git/worktree/url_redaction.h"

namespace korvane::worktree {
namespace {

using testing::GitRepoTest;
using testing::ScopedEnv;
namespace fs = std::filesystem;

class GitRunnerTest : public GitRepoTest {};

TEST_F(GitRunnerTest, RunGitTrimsStdoutAndReportsFailuresWithTheLabel) {
  EXPECT_EQ(run_git(repo_, {"rev-parse", "--abbrev-ref", "HEAD"}, "git rev-parse", {}).value(), "main");
  // Written only to stderr, exit 0: an empty answer.
  auto quiet = run_git(repo_, {"-c", "alias.noise=!echo noise >&2", "noise"}, "git noise", {});
  ASSERT_TRUE(quiet.has_value()) << quiet.error();
  EXPECT_EQ(*quiet, "");
  // Exit 1 with nothing on stderr: the label, "failed: " and nothing more.
  EXPECT_EQ(run_git(repo_, {"-c", "alias.nope=!false", "nope"}, "git nope", {}).error(), "git nope failed: ");
  EXPECT_EQ(run_git(repo_, {"rev-parse", "--verify", "no-such-rev"}, "git rev-parse", {}).error(),
            "git rev-parse failed: fatal: Needed a single revision");
}

TEST_F(GitRunnerTest, AGitThatCannotStartIsReportedAsSuch) {
  ScopedEnv no_git("PATH", root_.string());
  EXPECT_EQ(run_git(repo_, {"status"}, "git status", {}).error(),
            "Failed to invoke git status: No such file or directory (os error 2)");
  EXPECT_EQ(current_branch(repo_, {}).error(), "Failed to run git rev-parse: No such file or directory (os error 2)");
  EXPECT_FALSE(is_tracked_by_git(repo_, {}));
  EXPECT_FALSE(korvane_dir_is_ignored(repo_, {}));
}

TEST_F(GitRunnerTest, GitRunsInTheCLocaleWithRawPaths) {
  ScopedEnv language("LANGUAGE", "de");
  ScopedEnv lang("LC_ALL", "de_DE.UTF-8");
  const std::string env = run_git(repo_, {"-c", "alias.showenv=!env", "showenv"}, "git env", {}).value();
  EXPECT_NE(env.find("LC_ALL=C.UTF-8"), std::string::npos);
  EXPECT_EQ(env.find("LANGUAGE="), std::string::npos);

  write("docs/r\xc3\xa9sum\xc3\xa9.txt", "x");
  git({"add", "-A"});
  const std::string listed = run_git(repo_, {"ls-files", "--", "docs"}, "git ls-files", {}).value();
  EXPECT_EQ(listed, "docs/r\xc3\xa9sum\xc3\xa9.txt");  // not "docs/r\303\251sum\303\251.txt"
}

// A local git, and any hook or helper it starts, can never prompt: no terminal
// to open, and standard input on /dev/null unless the call feeds it.
TEST_F(GitRunnerTest, EveryGitChildRunsWithoutATerminalOrInput) {
  auto output = run_git_call(
      {.folder = repo_,
       .args = {"-c", "alias.p=!test \"$(readlink /proc/self/fd/0)\" = /dev/null && ! sh -c ': </dev/tty' 2>/dev/null",
                "p"},
       .limits = GitTimeLimits{}});
  ASSERT_TRUE(output.has_value()) << output.error();
  EXPECT_TRUE(output->ok()) << output->err();
}

TEST_F(GitRunnerTest, CurrentBranchOnABranchDetachedAndOutsideARepository) {
  EXPECT_EQ(current_branch(repo_, {}).value(), "main");
  git({"checkout", "-q", "--detach"});
  EXPECT_EQ(current_branch(repo_, {}).value(), "HEAD");
  const auto outside = current_branch(root_, {});
  ASSERT_FALSE(outside.has_value());
  EXPECT_TRUE(outside.error().starts_with("git rev-parse --abbrev-ref HEAD failed: fatal: not a git repository"))
      << outside.error();
}

TEST_F(GitRunnerTest, TrackedIgnoredAndOriginQueries) {
  EXPECT_TRUE(is_tracked_by_git(repo_, {}));
  EXPECT_FALSE(korvane_dir_is_ignored(repo_, {}));
  EXPECT_FALSE(has_origin_remote(repo_, {}));
  write(".gitignore", ".korvane/\n");
  EXPECT_TRUE(korvane_dir_is_ignored(repo_, {}));  // --no-index: tracked files do not hide the rule
  git({"rm", "-r", "-q", "--cached", ".korvane"});
  EXPECT_FALSE(is_tracked_by_git(repo_, {}));
  make_origin();
  EXPECT_TRUE(has_origin_remote(repo_, {}));
  EXPECT_FALSE(is_tracked_by_git(root_, {}));
}

TEST_F(GitRunnerTest, RemoteBranchExistsLocallyOrOnTheRemote) {
  auto exists = [&](const std::string& branch) {
    const Result<bool> answer = remote_branch_exists(repo_, branch, {});
    EXPECT_TRUE(answer.has_value()) << branch << ": " << answer.error();
    return answer.value_or(false);
  };
  EXPECT_FALSE(exists("feature/t1"));  // no origin at all
  make_origin();
  EXPECT_FALSE(exists("feature/t1"));
  git({"push", "-q", "origin", "main:refs/heads/feature/t1"});
  git({"update-ref", "-d", "refs/remotes/origin/feature/t1"});
  EXPECT_TRUE(exists("feature/t1"));  // through ls-remote
  // Only the full ref counts, not a longer name ending the same way.
  git({"push", "-q", "origin", "main:refs/heads/other/feature/t2"});
  EXPECT_FALSE(exists("feature/t2"));

  // A remote-tracking ref answers without reaching the remote; an unreachable one reads as absent.
  git({"remote", "set-url", "origin", (root_ / "gone.git").string()});
  git({"update-ref", "refs/remotes/origin/feature/t3", "HEAD"});
  EXPECT_TRUE(exists("feature/t3"));
  EXPECT_FALSE(exists("feature/t1"));
}

TEST_F(GitRunnerTest, GitDirectoriesOfTheCheckoutAndALinkedWorktree) {
  EXPECT_EQ(resolve_git_dir(repo_).value(), repo_ / ".git");
  git({"worktree", "add", "-q", (root_ / "wt").string(), "-b", "feature/wt"});
  EXPECT_EQ(fs::canonical(resolve_git_dir(root_ / "wt").value()), fs::canonical(repo_ / ".git" / "worktrees" / "wt"));
  EXPECT_EQ(fs::canonical(resolve_git_common_dir(root_ / "wt").value()), fs::canonical(repo_ / ".git"));
  EXPECT_TRUE(resolve_git_dir(root_).error().starts_with("git rev-parse --git-dir failed: fatal:"));
}

TEST_F(GitRunnerTest, AnswersAreTrimmedStdoutOfASuccessfulCall) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> answer;
    std::optional<std::string> utf8_answer;
  } cases[] = {
      {"branch", {"rev-parse", "--abbrev-ref", "HEAD"}, "main", "main"},
      {"trimmed", {"-c", "alias.say=!printf ' x y \\n'", "say"}, "x y", "x y"},
      {"white space only", {"-c", "alias.say=!printf ' \\n\\t'", "say"}, std::nullopt, std::nullopt},
      {"not UTF-8", {"-c", "alias.say=!printf 'caf\\303\\251 \\377'", "say"}, "caf\xc3\xa9 \xef\xbf\xbd", std::nullopt},
      {"failed", {"-c", "alias.say=!echo out; false", "say"}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(git_answer({.folder = repo_, .args = c.args, .limits = GitTimeLimits{}}), c.answer);
    EXPECT_EQ(git_utf8_answer({.folder = repo_, .args = c.args, .limits = GitTimeLimits{}}), c.utf8_answer);
  }
  ScopedEnv no_git("PATH", root_.string());
  EXPECT_EQ(git_answer({.folder = repo_, .args = {"status"}, .limits = GitTimeLimits{}}), std::nullopt);
  EXPECT_EQ(git_utf8_answer({.folder = repo_, .args = {"status"}, .limits = GitTimeLimits{}}), std::nullopt);
}

TEST(NulLists, SplitAndJoin) {
  EXPECT_EQ(split_nul(std::string("a\0b c\0\0d\n\0", 11)), (std::vector<std::string>{"a", "b c", "d\n"}));
  EXPECT_TRUE(split_nul("").empty());
  EXPECT_EQ(nul_terminated({"x", "y z"}), std::string("x\0y z\0", 6));
}

TEST(DecodeGitText, ReplacesInvalidBytesAndTrims) {
  EXPECT_EQ(decode_git_text("  caf\xc3\xa9 \xff\n"), "caf\xc3\xa9 \xef\xbf\xbd");
}

TEST(FormatGitAttempts, RendersEachAttempt) {
  EXPECT_EQ(format_git_attempts({}), "none");
  EXPECT_EQ(format_git_attempts({{2, 128, ""}}), "#2 exit=128 stderr=<empty>");
  EXPECT_EQ(format_git_attempts({{1, -1, "busy"}, {3, std::nullopt, "x"}}),
            "#1 exit=-1 stderr=busy | #3 exit=signal stderr=x");
}

TEST(RedactUrlCredentials, ReplacesOnlyTheUserPartOfEachUrl) {
  const struct {
    const char* text;
    const char* redacted;
  } cases[] = {
      {"https://user:pa55@github.com/o/r.git", "https://<credentials-redacted>@github.com/o/r.git"},
      {"https://ghp_token@host/x", "https://<credentials-redacted>@host/x"},
      {"https://host/path@not-creds", "https://host/path@not-creds"},
      {"https://host?q=a@b", "https://host?q=a@b"},
      {"ssh://git@host:22/r and https://u:p@h/r",
       "ssh://<credentials-redacted>@host:22/r and https://<credentials-redacted>@h/r"},
      {"fatal: 'https://u:p@h' not found", "fatal: 'https://<credentials-redacted>@h' not found"},
      {"https://no-at-sign", "https://no-at-sign"},
      {"no url here @ all", "no url here @ all"},
      {"a:// b@c", "a:// b@c"},
      {"x://@y", "x://<credentials-redacted>@y"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_url_credentials(c.text), c.redacted) << c.text;
}

}  // namespace
}  // namespace korvane::worktree
