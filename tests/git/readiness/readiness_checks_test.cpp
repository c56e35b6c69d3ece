// The readiness run against real git: the happy road and its log events, the
// verdicts on the installed git, and a missing or empty origin.
#include "git/readiness/readiness_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/logging/log_capture.h"
#include "git/worktree/git_version.h"
#include "readiness_fixture.h"

namespace korvane::readiness {
namespace {

using worktree::GitVersion;
using worktree::installed_git_version;

using logging::Level;
using testing::describe;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testing::ReadinessTest;
using worktree::testing::GitCallRecorder;
using worktree::testing::ScopedEnv;
using worktree::testing::starts_with_words;

using Activity = std::tuple<Level, std::string, std::string>;  // level, step, outcome

// The "readiness probe activity" events, after checking that every event of the run is "onboarding".
std::vector<Activity> activities(const logging::LogCapture& capture) {
  std::vector<Activity> found;
  for (const logging::CapturedEvent& event : capture.events()) {
    if (event.target != "korvane_lib::readiness") continue;
    EXPECT_EQ(event.field("category"), "onboarding") << event.message;
    if (event.message != "readiness probe activity") continue;
    found.emplace_back(event.level, event.field("step").value_or(""), event.field("outcome").value_or(""));
  }
  return found;
}

TEST_F(ReadinessTest, ALocalBareOriginPassesEveryCheckOfAMergeProject) {
  make_origin();
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  GitCallRecorder recorder;

  const records::ReadinessReport report = check();

  EXPECT_EQ(describe(report.git_present), "pass");
  EXPECT_EQ(describe(report.remote_configured), "pass");
  EXPECT_EQ(describe(report.auth_available), "pass");
  EXPECT_EQ(describe(report.push_allowed), "pass");
  EXPECT_EQ(describe(report.gh_ready), "skipped: project does not complete via pull requests");
  EXPECT_TRUE(report.overall_ok);
  EXPECT_THAT(report.checked_at, MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));
  const std::optional<GitVersion> installed = installed_git_version();
  ASSERT_TRUE(installed.has_value());
  EXPECT_EQ(report.git_advisory.has_value(), predates(*installed, 2, 54));

  // ls-remote and the push dry run may wait on the network: both bounded, neither may prompt.
  EXPECT_EQ(worktree::testing::expect_remote_calls_bounded(recorder), 2u);
  bool pushed = false;
  for (const platform::ProcessCommand& call : recorder.calls()) {
    if (!starts_with_words(call, {"-C", repo_.string(), "push"})) continue;
    pushed = true;
    EXPECT_EQ(worktree::testing::git_words(call),
              (std::vector<std::string>{"-C", repo_.string(), "push", "--no-verify", "--dry-run", "origin",
                                        "refs/heads/main:refs/heads/main"}));
  }
  EXPECT_TRUE(pushed);

  const std::vector<logging::CapturedEvent> events = capture->events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().message, "readiness probes started");
  EXPECT_EQ(events.front().field("step"), "readiness");
  EXPECT_EQ(activities(*capture), (std::vector<Activity>{{Level::Info, "git_present", "pass"},
                                                         {Level::Info, "remote_configured", "pass"},
                                                         {Level::Info, "auth_available", "pass"},
                                                         {Level::Info, "push_allowed", "pass"},
                                                         {Level::Info, "gh_ready", "skipped"},
                                                         {Level::Info, "verdict", "ready"}}));
}

TEST_F(ReadinessTest, TheInstalledGitIsJudgedByItsVersion) {
  const std::string advisory_253 =
      "git 2.53.9 can delete this project's shared korvane store when a task finishes. korvane already strips the "
      "link that bug follows, so completing tasks is safe \u2014 update to git 2.54.0 or newer to remove the risk "
      "at its source.";
  const std::string too_old =
      "Update git to at least 2.20.0 \u2014 your shell reports a version below the supported minimum.";
  struct Case {
    std::string output;
    int code;
    std::string verdict;
    std::optional<std::string> advisory_version;  // the version the advisory and its WARN event name
  };
  const Case cases[] = {
      {"git version 2.53.9", 0, "pass", "2.53.9"},
      {"git version 2.54.0", 0, "pass", std::nullopt},
      {"git version 3.0.0", 0, "pass", std::nullopt},
      {"git version 2.45.1.windows.1", 0, "pass", "2.45.1"},
      {"git version 2.20.0", 0, "pass", "2.20.0"},
      {"git version 2.19.5", 0, "fail gitVersionTooOld: " + too_old, "2.19.5"},
      {"git version 2", 0, "fail gitVersionTooOld: " + too_old, "2.0.0"},
      {"git version next", 0, "pass", std::nullopt},
      {"git version 2.53.9", 1, "fail gitNotInstalled: Install Git for Windows from https://git-scm.com/downloads",
       std::nullopt},
  };
  make_origin();
  ScopedEnv path("PATH", bin().string() + ":" + std::getenv("PATH"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output + " exit " + std::to_string(c.code));
    answer_git_version(c.output, c.code);
    auto [pipeline, capture] = logging::LogCapture::pipeline();
    logging::ScopedThreadPipeline scoped(pipeline);

    const records::ReadinessReport report = check();

    EXPECT_EQ(describe(report.git_present), c.verdict);
    if (c.advisory_version) {
      EXPECT_THAT(report.git_advisory, ::testing::Optional(HasSubstr("git " + *c.advisory_version + " can delete")));
      EXPECT_THAT(report.git_advisory, ::testing::Optional(HasSubstr("update to git 2.54.0 or newer")));
    } else {
      EXPECT_EQ(report.git_advisory, std::nullopt);
    }
    if (c.output == "git version 2.53.9" && c.code == 0) {
      EXPECT_EQ(report.git_advisory, advisory_253);
    }
    std::optional<std::string> warned;
    for (const logging::CapturedEvent& event : capture->events()) {
      if (event.field("outcome") != "git_junction_unsafe") continue;
      EXPECT_EQ(event.level, Level::Warn);
      EXPECT_EQ(event.message, "git predates the junction-safe release; korvane strips the link itself");
      EXPECT_EQ(event.field("step"), "git_present");
      warned = event.field("git_version");
    }
    EXPECT_EQ(warned, c.advisory_version);
    if (c.verdict == "pass") {
      EXPECT_TRUE(report.overall_ok);
    } else {
      EXPECT_EQ(describe(report.remote_configured), "skipped: git not available");
      EXPECT_EQ(describe(report.auth_available), "skipped: no remote configured");
      EXPECT_EQ(describe(report.push_allowed), "skipped: auth not available");
      EXPECT_FALSE(report.overall_ok);
    }
  }
}

TEST_F(ReadinessTest, AnOldGitSkipsEverythingAfterIt) {
  use_pull_request_completion();
  make_origin();
  ScopedEnv path("PATH", bin().string() + ":" + std::getenv("PATH"));
  answer_git_version("git version 2.19.5");

  const records::ReadinessReport report = check();

  ASSERT_TRUE(std::holds_alternative<records::readiness::Fail>(report.git_present));
  EXPECT_EQ(std::get<records::readiness::Fail>(report.git_present).reason,
            records::ReadinessBlocker(records::blocker::GitVersionTooOld{"2.19.5", "2.20.0"}));
  EXPECT_EQ(describe(report.gh_ready), "skipped: an upstream readiness check did not pass");
  EXPECT_FALSE(report.overall_ok);
}

TEST_F(ReadinessTest, NoGitOnPathIsGitNotInstalled) {
  std::filesystem::create_directories(bin());
  ScopedEnv path("PATH", bin().string());
  const records::ReadinessReport report = check();
  EXPECT_EQ(describe(report.git_present),
            "fail gitNotInstalled: Install Git for Windows from https://git-scm.com/downloads");
  EXPECT_EQ(describe(report.remote_configured), "skipped: git not available");
  EXPECT_EQ(report.git_advisory, std::nullopt);
  EXPECT_FALSE(report.overall_ok);
}

TEST_F(ReadinessTest, AMissingOriginAndAnEmptyOneAreToldApart) {
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);

  const records::ReadinessReport missing = check();
  EXPECT_EQ(describe(missing.remote_configured),
            "fail noRemoteConfigured: This project has no `origin` remote configured. Connect it to a remote "
            "repository (GitHub, GitLab, Bitbucket, self-hosted, etc.), or continue offline to work locally.");
  EXPECT_EQ(describe(missing.auth_available), "skipped: no remote configured");
  EXPECT_EQ(describe(missing.push_allowed), "skipped: auth not available");
  EXPECT_FALSE(missing.overall_ok);
  EXPECT_EQ(activities(*capture), (std::vector<Activity>{{Level::Info, "git_present", "pass"},
                                                         {Level::Warn, "remote_configured", "fail"},
                                                         {Level::Info, "auth_available", "skipped"},
                                                         {Level::Info, "push_allowed", "skipped"},
                                                         {Level::Info, "gh_ready", "skipped"},
                                                         {Level::Warn, "verdict", "not_ready"}}));

  for (const char* url : {"", "  "}) {
    git({"config", "remote.origin.url", url});
    const records::ReadinessReport empty = check();
    EXPECT_EQ(describe(empty.remote_configured),
              "fail noRemoteConfigured: Add an `origin` remote so korvane can sync. Connect this project to a "
              "remote repository (GitHub, GitLab, Bitbucket, self-hosted, etc.) or run `git remote add origin "
              "<url>` from the project root.")
        << "url '" << url << "'";
  }
}

}  // namespace
}  // namespace korvane::readiness
