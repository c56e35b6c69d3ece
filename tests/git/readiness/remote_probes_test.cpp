// The checks that reach the remote: reading it, a push dry run of the base
// branch, and the GitHub CLI, against refusals, stalls and hostile names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "base/logging/log_capture.h"
#include "git/readiness/push_rejection.h"
#include "git/readiness/readiness_checks.h"
#include "http_status_responder.h"
#include "readiness_fixture.h"

namespace korvane::readiness {
namespace {

using namespace std::chrono_literals;
using testing::describe;
using ::testing::Each;
using ::testing::HasSubstr;
using testing::HttpStatusResponder;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::program_on_path;
using testing::ReadinessTest;
using worktree::testing::GitCallRecorder;
using worktree::testing::read_text;
using worktree::testing::ScopedEnv;
using worktree::testing::starts_with_words;

const std::string kSignIn =
    "fail authMissing: korvane could not authenticate to the remote. Sign in through your git host (host CLI, "
    "browser, or keychain \u2014 e.g. `gh auth login`, `glab auth login`) and re-run the readiness check.";

std::string unreachable(const std::string& line) {
  return "fail authMissing: korvane could not reach the remote: " + line + ". Check your network or auth setup.";
}

TEST_F(ReadinessTest, ARemoteThatCannotBeReadSaysWhetherToSignIn) {
  struct Case {
    std::string refusal;
    std::string verdict;
  };
  const Case cases[] = {
      {"remote: Invalid username or password.\nfatal: Authentication failed for 'https://example.invalid/app.git/'\n",
       kSignIn},
      {"remote: HTTP Basic: Access denied. The provided password or token is incorrect (403)\n", kSignIn},
      {"ERROR: Invalid Credentials\n", kSignIn},
      // The host's first line reaches the builder, less any credentials in a URL.
      {"fatal: unable to access 'https://bob:s3cret@example.invalid/app.git/': Could not resolve host: "
       "example.invalid\nsecond line\n",
       unreachable("fatal: unable to access 'https://<credentials-redacted>@example.invalid/app.git/': Could not "
                   "resolve host: example.invalid")},
      {"\n  remote: the service is down\r\nretry later\n", unreachable("remote: the service is down")},
  };
  scripted_ssh_origin();
  for (const Case& c : cases) {
    refuse_fetch(c.refusal);
    const records::ReadinessReport report = check();
    EXPECT_EQ(describe(report.auth_available), c.verdict) << c.refusal;
    EXPECT_EQ(describe(report.push_allowed), "skipped: auth not available");
    EXPECT_FALSE(report.overall_ok);
    EXPECT_THAT(records::serialize_readiness_report(report), Not(HasSubstr("s3cret")));
  }
}

// What git itself says when a web host turns it away, or nothing answers.
TEST_F(ReadinessTest, AWebRemoteThatRefusesOrIsClosedFailsTheReadCheck) {
  {
    HttpStatusResponder unauthorized("401 Unauthorized");
    git({"remote", "add", "origin", unauthorized.url("/app.git")});
    EXPECT_EQ(describe(check().auth_available), kSignIn);
  }
  {
    HttpStatusResponder forbidden("403 Forbidden");
    git({"remote", "set-url", "origin", forbidden.url("/app.git")});
    EXPECT_EQ(describe(check().auth_available), kSignIn);
  }
  // Port 9 (discard) has nothing listening on a test machine.
  git({"remote", "set-url", "origin", "http://127.0.0.1:9/app.git"});
  EXPECT_THAT(describe(check().auth_available),
              HasSubstr("korvane could not reach the remote: fatal: unable to access 'http://127.0.0.1:9/app.git/'"));
}

TEST_F(ReadinessTest, AStalledRemoteIsGivenUpAtTheLimitAndItsSshKilled) {
  stall_origin();
  timing_.network_limit = 300ms;
  timing_.limit_clock = limit_clock_.reader();

  const records::ReadinessReport report = check_past_the_stall(1);

  EXPECT_EQ(describe(report.auth_available),
            "fail authMissing: korvane could not reach the remote within 5 seconds. Check your network connection "
            "or continue offline.");
  EXPECT_EQ(describe(report.push_allowed), "skipped: auth not available");
  const std::vector<bool> ended = stalled_ssh_ended();
  EXPECT_THAT(ended, Not(IsEmpty()));
  EXPECT_THAT(ended, Each(true));
}

TEST_F(ReadinessTest, AStalledPushDryRunIsSkippedAndItsSshKilled) {
  scripted_ssh_origin();
  stall_push();
  // The limit of every probe, on a clock that stands still until the push's ssh
  // (the second) has started: the auth probe before it passes however slow git is.
  timing_.network_limit = 5s;
  timing_.limit_clock = limit_clock_.reader();

  const records::ReadinessReport report = check_past_the_stall(2);

  EXPECT_EQ(describe(report.auth_available), "pass");
  EXPECT_EQ(describe(report.push_allowed), "skipped: push --dry-run timed out");
  EXPECT_FALSE(report.overall_ok);
  EXPECT_THAT(stalled_ssh_ended(), Each(true));
}

TEST_F(ReadinessTest, ARefusedPushDryRunIsClassified) {
  const std::string denied =
      "You can read the remote but pushes are denied. Ask a repository admin for write access, or point korvane at "
      "a repository where you have push permission.";
  const std::string pull_request =
      "This branch requires changes to go through a pull request, so a direct push is refused. korvane opens a pull "
      "request for finished work instead of pushing to the branch directly.";
  const std::string credentials =
      "korvane can't publish to GitHub yet \u2014 no usable credentials were found. Set up any one of: sign in to "
      "the GitHub CLI (`gh auth login`), add an SSH key for this remote, or configure a credential helper or token. "
      "Then re-run the checks.";
  struct Case {
    std::string refusal;
    std::string verdict;
  };
  const Case cases[] = {
      {"ERROR: Permission to acme/app.git denied to bob.\n",
       "fail pushDenied: " + denied + " | detail: ERROR: Permission to acme/app.git denied to bob."},
      {"remote: error: GH006: Protected branch update failed for refs/heads/main.\n"
       "remote: error: Changes must be made through a pull request.\n",
       "fail pushDenied: " + pull_request +
           " | detail: remote: error: GH006: Protected branch update failed for refs/heads/main."},
      {"git@example.invalid: Permission denied (publickey).\n",
       "fail pushAuthMissing: " + credentials + " | detail: git@example.invalid: Permission denied (publickey)."},
      {"fatal: unable to access 'https://bob:tok3n@example.invalid/app.git/': The requested URL returned error: "
       "403\n",
       "fail pushAuthMissing: " + credentials +
           " | detail: fatal: unable to access 'https://<credentials-redacted>@example.invalid/app.git/': The "
           "requested URL returned error: 403"},
      // Unrecognised: no verdict against the builder, but not ready either.
      {"remote: the hosting side is under maintenance\n", "skipped: remote: the hosting side is under maintenance"},
  };
  scripted_ssh_origin();
  for (const Case& c : cases) {
    refuse_push(c.refusal);
    const records::ReadinessReport report = check();
    EXPECT_EQ(describe(report.auth_available), "pass") << c.refusal;
    EXPECT_EQ(describe(report.push_allowed), c.verdict) << c.refusal;
    EXPECT_FALSE(report.overall_ok) << c.refusal;
    EXPECT_THAT(records::serialize_readiness_report(report), Not(HasSubstr("tok3n")));
  }
}

// git itself refuses a push that would lose the origin's commits, after the
// remote took who we are: the push is allowed, only the base's history is
// behind (or diverged), which the sync shows. Counted here, it made the
// project "need attention" with no check failing.
TEST_F(ReadinessTest, ABaseBranchBehindOrDivergedFromItsOriginStillPassesThePushCheck) {
  make_origin();
  commit_on("main", {{"README.md", "ahead\n"}});
  git({"push", "-q", "origin", "main"});
  git({"reset", "-q", "--hard", "HEAD~1"});
  for (const char* shape : {"behind", "diverged"}) {
    SCOPED_TRACE(shape);
    if (std::string_view(shape) == "diverged") commit_on("main", {{"NOTES.md", "mine\n"}});
    const records::ReadinessReport report = check();
    EXPECT_EQ(describe(report.push_allowed), "pass");
    EXPECT_TRUE(report.overall_ok);
  }
}

// A dry run sends nothing, so the server's pre-receive hook never runs: a
// branch that only a pull request may change still passes here, and only a
// real push shows the refusal.
TEST_F(ReadinessTest, ADryRunNeverMeetsTheServersHooks) {
  make_origin();
  const std::filesystem::path hook = origin_ / "hooks" / "pre-receive";
  worktree::testing::write_text(hook,
                                "#!/bin/sh\necho 'error: Changes must be made through a pull request.' >&2\nexit 1\n");
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
  commit_on("main", {{"README.md", "change\n"}});

  EXPECT_EQ(describe(check().push_allowed), "pass");

  const platform::ProcessResult push = run(repo_, {"push", "origin", "main"});
  EXPECT_FALSE(push.success());
  EXPECT_EQ(classify_push_rejection(push.err), PushRejection::pull_request_required) << push.err;
}

// A base branch comes from a shared file: one that git could take as an
// option, or as another ref, is no base branch, and no push runs.
TEST_F(ReadinessTest, AHostileBaseBranchNeverReachesGit) {
  make_origin();
  // With an upstream, a push that lost its refspec to an option would still
  // connect, and run the injected receive-pack through the shell.
  git({"branch", "-q", "--set-upstream-to=origin/main", "main"});
  const std::filesystem::path marker = root_ / "injected";
  const std::string names[] = {
      "",
      "--receive-pack=touch " + marker.string() + ";true",
      "-main",
      "main --receive-pack=touch " + marker.string(),
      "@{-1}",
      "main..other",
      "main:refs/heads/other",
  };
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  GitCallRecorder recorder;
  for (const std::string& name : names) {
    const records::ReadinessReport report = check(name);
    EXPECT_EQ(describe(report.auth_available), "pass") << name;
    EXPECT_EQ(describe(report.push_allowed), "skipped: no base branch known") << name;
    EXPECT_FALSE(report.overall_ok) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
  for (const platform::ProcessCommand& call : recorder.calls()) {
    EXPECT_FALSE(starts_with_words(call, {"-C", repo_.string(), "push"}));
  }
  std::size_t refusals = 0;
  for (const logging::CapturedEvent& event : capture->events()) {
    if (event.field("outcome") != "invalid_base_branch") continue;
    ++refusals;
    EXPECT_EQ(event.level, logging::Level::Warn);
  }
  EXPECT_EQ(refusals, std::size(names) - 1);  // the empty name is simply unknown
}

TEST_F(ReadinessTest, APullRequestProjectNeedsASignedInGitHubCli) {
  const std::string unavailable =
      "fail ghCliUnavailable: korvane merges pull requests with the GitHub CLI. Install the GitHub CLI (gh), then "
      "sign in with `gh auth login`, and re-run the checks.";
  const std::string calls = (root_ / "gh.calls").string();
  const std::string record = "#!/bin/sh\nprintf '%s|%s\\n' \"$GIT_TERMINAL_PROMPT\" \"$*\" >> '" + calls + "'\n";
  struct Case {
    const char* name;
    std::optional<std::string> gh;  // none: no gh on PATH
    std::string verdict;
  };
  const Case cases[] = {
      {"no gh", std::nullopt, unavailable},
      {"signed in", record + "exit 0\n", "pass"},
      {"signed out", record + "echo 'You are not logged into any GitHub hosts.' >&2\nexit 1\n", unavailable},
      {"hung", record + "exec '" + program_on_path("sleep") + "' 30\n", unavailable},
  };
  use_pull_request_completion();
  make_origin();
  std::filesystem::create_directories(bin());
  std::filesystem::create_symlink(real_git_, bin() / "git");
  ScopedEnv path("PATH", bin().string());
  // Past what git's probes and the stand-in gh take on a loaded machine; only the hung gh reaches it.
  timing_.network_limit = 5s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(bin() / "gh");
    if (c.gh) put_program("gh", *c.gh);

    const records::ReadinessReport report = check();

    EXPECT_EQ(describe(report.push_allowed), "pass");
    EXPECT_EQ(describe(report.gh_ready), c.verdict);
    // Without the CLI every finished task of this project fails at release: not ready.
    EXPECT_EQ(report.overall_ok, c.verdict == "pass");
  }
  EXPECT_EQ(read_text(calls), "0|auth status\n0|auth status\n0|auth status\n");
}

}  // namespace
}  // namespace korvane::readiness
