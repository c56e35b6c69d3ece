// Publishing the base branch to a local bare origin.
#include "git/worktree/base_publish.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "git_fixture.h"
#include "support/manual_clock.h"
#include "support/session_processes.h"

namespace korvane::worktree {
namespace {

namespace fs = std::filesystem;
using testing::GitCallRecorder;
using testing::read_text;
using Kind = BasePublishOutcome::Kind;

class BasePublishTest : public testing::GitRepoTest {
 protected:
  Result<BasePublishOutcome> publish(std::string_view configured, SyncLockTiming timing = {}) {
    return ensure_base_branch_on_remote(
        repo_, configured, [this](std::string_view label) { notices_.emplace_back(label); }, configured, {}, timing);
  }
  void hook(const fs::path& path, const std::string& body) {
    testing::write_text(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
  }
  bool on_origin(const std::string& branch) {
    return run(origin_, {"rev-parse", "--verify", "--quiet", "refs/heads/" + branch}).success();
  }
  // Publishes "develop" with the remote limit on a clock that moves, once and by
  // the limit, only when `stall_reached` holds: the limit passes with the stall
  // reached however slowly a loaded machine started git. It is longer than the
  // patience here, so a limit counted in real time fails, and shorter than the
  // built-in one, so a call that ignores it fails too.
  Result<BasePublishOutcome> publish_past_the_stall(const std::function<bool()>& stall_reached) {
    constexpr auto kRemoteLimit = std::chrono::seconds(25);
    static_assert(kRemoteLimit < kRemoteGitTimeLimit);
    support::ManualClock limit_clock;
    auto publishing = std::async(std::launch::async, [&] {
      return ensure_base_branch_on_remote(repo_, "develop", {}, "develop", {}, {}, kRemoteLimit, limit_clock.reader());
    });
    auto ended = [&] { return publishing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    EXPECT_TRUE(support::eventually(stall_reached)) << "the stalled remote was never reached";
    EXPECT_FALSE(ended()) << "the publish ended before the limit passed";
    limit_clock.advance(kRemoteLimit);
    // Well short of the stalled remote's own end (60 s).
    EXPECT_TRUE(support::eventually(ended, std::chrono::seconds(15))) << "the limit passed and the call went on";
    return publishing.get();
  }
  std::vector<std::string> notices_;
};

TEST_F(BasePublishTest, PublishesTrimmedBranchWithUpstreamAndNoLocalHooks) {
  make_origin();
  git({"branch", "develop"});
  hook(repo_ / ".git/hooks/pre-push", "exit 1\n");
  auto outcome = publish("  develop  ");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(outcome->kind, Kind::published) << outcome->detail;
  EXPECT_EQ(notices_, std::vector<std::string>{"  develop  "});
  EXPECT_TRUE(on_origin("develop"));
  EXPECT_EQ(git({"config", "branch.develop.remote"}), "origin");
}

TEST_F(BasePublishTest, EndsQuietlyWhenThereIsNothingToPush) {
  EXPECT_EQ(publish("develop")->kind, Kind::no_origin);
  make_origin();
  EXPECT_EQ(publish("   ")->kind, Kind::nothing_to_publish);
  // Only origin has it.
  git({"push", "-q", "origin", "main:develop"});
  EXPECT_EQ(publish("develop")->kind, Kind::nothing_to_publish);
  // Only the remote-tracking ref says origin has it.
  git({"branch", "staging"});
  git({"update-ref", "refs/remotes/origin/staging", "HEAD"});
  EXPECT_EQ(publish("staging")->kind, Kind::already_on_remote);
  EXPECT_FALSE(on_origin("staging"));
  EXPECT_TRUE(notices_.empty());
}

TEST_F(BasePublishTest, RejectedPushReportsGitsMessageWithoutCredentials) {
  make_origin();
  git({"branch", "develop"});
  hook(origin_ / "hooks/pre-receive", "echo 'auth needed at https://bob:hunter2@git.example.com/x.git' >&2\nexit 1\n");
  auto outcome = publish("develop");
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(outcome->kind, Kind::push_failed);
  EXPECT_NE(outcome->detail.find("https://<credentials-redacted>@git.example.com/x.git"), std::string::npos)
      << outcome->detail;
  EXPECT_EQ(outcome->detail.find("hunter2"), std::string::npos);
  EXPECT_EQ(notices_.size(), 1u);
  EXPECT_FALSE(on_origin("develop"));
}

TEST_F(BasePublishTest, PushesWithoutTheLockWhenAnotherHolderKeepsIt) {
  make_origin();
  git({"branch", "develop"});
  auto held = acquire_sync_lock(repo_);
  ASSERT_TRUE(held.has_value()) << held.error();
  ::testing::internal::CaptureStderr();
  auto outcome = publish("develop", SyncLockTiming{.wait_limit = std::chrono::milliseconds(50),
                                                   .poll_interval = std::chrono::milliseconds(10)});
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(outcome->kind, Kind::published);
  EXPECT_TRUE(printed.starts_with(
      "[korvane] ensure_base_branch_on_remote: sync lock unavailable, proceeding without serialisation: "
      "sync lock timeout:"))
      << printed;
}

TEST_F(BasePublishTest, AStalledPushHoldsNoLockAndEndsAtItsLimit) {
  make_origin();
  git({"branch", "develop"});
  // The stalled remote itself looks at the lock, while the push certainly still
  // waits on it.
  const fs::path lock_seen = root_ / "lock-while-stalled";
  hook(origin_ / "hooks/pre-receive",
       sync_lock_probe(fs::canonical(repo_) / ".korvane" / ".sync.lock", lock_seen) + "\nexec sleep 60\n");

  const auto outcome = publish_past_the_stall([&] { return read_text(lock_seen).ends_with('\n'); });
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(read_text(lock_seen), "free\n") << "the stalled push held the sync lock";
  EXPECT_EQ(outcome->kind, Kind::push_failed);
  EXPECT_EQ(outcome->detail, "git push timed out after 25s");
  EXPECT_FALSE(on_origin("develop"));
}

TEST_F(BasePublishTest, AStalledRemoteEndsTheLookupAtItsLimit) {
  stall_origin();
  git({"branch", "develop"});
  const auto outcome = publish_past_the_stall([&] { return stalled_ssh_started(); });
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(outcome->kind, Kind::push_failed);
  EXPECT_EQ(outcome->detail, "git ls-remote timed out after 25s");
  EXPECT_EQ(stalled_ssh_ended(), std::vector<bool>{true});
}

TEST_F(BasePublishTest, PushThatCannotStartOrUnsafeNameIsAnError) {
  make_origin();
  git({"branch", "develop"});
  {
    GitCallRecorder recorder(testing::fail_to_start({"push"}));
    auto outcome = publish("develop");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), "Failed to invoke git push: Resource temporarily unavailable (os error 11)");
  }
  notices_.clear();
  GitCallRecorder recorder;
  auto outcome = publish("--upload-pack=touch pwned");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(outcome.error().starts_with("Invalid base branch name:")) << outcome.error();
  EXPECT_FALSE(recorder.ran({"push"}));
  EXPECT_TRUE(notices_.empty());
}

}  // namespace
}  // namespace korvane::worktree
