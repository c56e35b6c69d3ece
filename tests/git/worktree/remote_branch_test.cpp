// Deleting a task branch on a local bare origin: rejections, redaction, hooks, time limit.
#include "git/worktree/remote_branch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>

#include "git_fixture.h"
#include "support/manual_clock.h"

namespace korvane::worktree {
namespace {

namespace fs = std::filesystem;
using testing::GitCallRecorder;
using Kind = RemoteDeleteOutcome::Kind;

class RemoteBranchTest : public testing::GitRepoTest {
 protected:
  void publish_task_branch() {
    make_origin();
    git({"branch", "feature/t1"});
    git({"push", "-q", "origin", "feature/t1"});
  }
  void hook(const fs::path& hooks_dir, const std::string& name, const std::string& body) {
    const fs::path path = hooks_dir / name;
    testing::write_text(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
  }
  bool on_origin(const std::string& branch) {
    return run(origin_, {"rev-parse", "--verify", "--quiet", "refs/heads/" + branch}).success();
  }
};

TEST_F(RemoteBranchTest, AttemptsNothingWhenDisabledOrNothingToDelete) {
  {
    GitCallRecorder recorder;
    EXPECT_EQ(delete_remote_branch(repo_, "t1", false, {}).kind, Kind::disabled);
    EXPECT_TRUE(recorder.calls().empty());
  }
  EXPECT_EQ(delete_remote_branch(repo_, "t1", true, {}).kind, Kind::no_origin);
  make_origin();
  EXPECT_EQ(delete_remote_branch(repo_, "t1", true, {}).kind, Kind::not_on_remote);
}

TEST_F(RemoteBranchTest, DeletesWithoutRunningLocalPrePushHook) {
  publish_task_branch();
  hook(repo_ / ".git/hooks", "pre-push", "echo refused >&2\nexit 1\n");
  const RemoteDeleteOutcome outcome = delete_remote_branch(repo_, "t1", true, {});
  EXPECT_EQ(outcome.kind, Kind::deleted) << outcome.text;
  EXPECT_FALSE(on_origin("feature/t1"));
  EXPECT_TRUE(on_origin("main"));
}

TEST_F(RemoteBranchTest, RejectionKeepsGitsMessageWithCredentialsRedacted) {
  publish_task_branch();
  hook(origin_ / "hooks", "pre-receive", "echo 'protected, see https://alice:s3cret@example.com/repo' >&2\nexit 1\n");
  const RemoteDeleteOutcome outcome = delete_remote_branch(repo_, "t1", true, {});
  EXPECT_EQ(outcome.kind, Kind::failed);
  EXPECT_NE(outcome.text.find("https://<credentials-redacted>@example.com/repo"), std::string::npos) << outcome.text;
  EXPECT_EQ(outcome.text.find("s3cret"), std::string::npos);
  EXPECT_EQ(outcome.text, decode_git_text(outcome.text));  // trimmed
  EXPECT_TRUE(on_origin("feature/t1"));

  fs::remove(origin_ / "hooks/pre-receive");
  git(origin_, {"config", "receive.denyDeletes", "true"});
  const RemoteDeleteOutcome denied = delete_remote_branch(repo_, "t1", true, {});
  EXPECT_EQ(denied.kind, Kind::failed);
  EXPECT_NE(denied.text.find("deletion prohibited"), std::string::npos) << denied.text;
  EXPECT_TRUE(on_origin("feature/t1"));
}

TEST_F(RemoteBranchTest, HungRemoteTimesOutAndNamesTheLimit) {
  publish_task_branch();
  hook(origin_ / "hooks", "pre-receive", "sleep 30\n");
  const RemoteDeleteOutcome outcome = delete_remote_branch(repo_, "t1", true, {}, std::chrono::seconds(1));
  EXPECT_EQ(outcome.kind, Kind::failed);
  EXPECT_EQ(outcome.text, "git push --delete timed out after 1s");
  EXPECT_TRUE(on_origin("feature/t1"));
}

TEST_F(RemoteBranchTest, AStalledRemoteBoundsTheLookupToo) {
  // No remote-tracking ref: only ls-remote can tell whether origin has the branch.
  stall_origin();
  support::ManualClock limit_clock;
  auto deleting = std::async(std::launch::async, [&] {
    return delete_remote_branch(repo_, "t1", true, {}, std::chrono::seconds(1), limit_clock.reader());
  });
  // The limit passes once the stall is reached, however slowly a busy machine started git and ssh.
  ASSERT_TRUE(stalled_ssh_started());
  EXPECT_EQ(deleting.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the lookup ended before its limit passed";
  ASSERT_TRUE(limit_clock.advance_until(
      [&] { return deleting.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, std::chrono::seconds(1)))
      << "the limit passed and the lookup went on";
  const RemoteDeleteOutcome outcome = deleting.get();
  EXPECT_EQ(outcome.kind, Kind::failed);
  EXPECT_EQ(outcome.text, "git ls-remote timed out after 1s");
  EXPECT_EQ(stalled_ssh_ended(), std::vector<bool>{true});
}

TEST_F(RemoteBranchTest, GitThatCannotStartAndBadIdsAreFailures) {
  publish_task_branch();
  {
    GitCallRecorder recorder(testing::fail_to_start({"push"}));
    const RemoteDeleteOutcome outcome = delete_remote_branch(repo_, "t1", true, {});
    EXPECT_EQ(outcome.kind, Kind::failed);
    EXPECT_EQ(outcome.text, "Failed to invoke git push --delete");
  }
  GitCallRecorder recorder;
  const RemoteDeleteOutcome outcome = delete_remote_branch(repo_, "--upload-pack=touch x", true, {});
  EXPECT_EQ(outcome.kind, Kind::failed);
  EXPECT_EQ(outcome.text, "Invalid task ID: --upload-pack=touch x");
  EXPECT_TRUE(recorder.calls().empty());
}

}  // namespace
}  // namespace korvane::worktree
