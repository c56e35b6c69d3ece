// The base-branch publish thread against a real repository and bare origin:
// which events the front end sees for each outcome, and a save that starts it.
#include "commands/config/base_branch_publish.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "commands/config/config_dispatch.h"
#include "commands/config/config_write_services.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "git/worktree/git_fixture.h"
#include "support/test_services.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;

// The real publish thread; the rest of a save is left out so this test does
// not use up the process-wide analytics throttle that another test checks.
class PublishOnlyServices : public ConfigWriteServices {
 public:
  void publish_base_branch(const platform::AppHandlePtr& app, const fs::path& repo_root, std::string branch) override {
    publish_base_branch_thread(app, repo_root, std::move(branch));
  }
  void restart_sync_orchestrator(const platform::AppHandlePtr&, state::AppState&, const fs::path&,
                                 std::string) override {}
  void store_auto_push(state::AppState&, bool) override {}
  void track_settings_changed(state::AppState&) override {}
};

class BaseBranchPublishTest : public worktree::testing::GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    state_ = state::AppState::create();
    app_ = std::make_shared<platform::HeadlessShell>(state_);
  }

  // The publish events delivered so far, as "status branch [detail]".
  std::vector<nlohmann::json> events() {
    app_->run_pending();
    std::vector<nlohmann::json> found;
    for (const auto& emit : app_->emits()) {
      if (emit.event == kBaseBranchPublishEvent) found.push_back(nlohmann::json::parse(emit.payload_json));
    }
    return found;
  }

  bool on_origin(const std::string& branch) {
    return run(origin_, {"rev-parse", "--verify", "--quiet", "refs/heads/" + branch}).success();
  }

  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> app_;
};

TEST_F(BaseBranchPublishTest, PublishingAMissingBranchReportsBeforeAndAfter) {
  make_origin();
  git({"branch", "develop"});
  publish_base_branch(app_, repo_, "develop");
  EXPECT_EQ(events(), (std::vector<nlohmann::json>{{{"status", "publishing"}, {"branch", "develop"}},
                                                   {{"status", "published"}, {"branch", "develop"}}}));
  EXPECT_TRUE(on_origin("develop"));
}

TEST_F(BaseBranchPublishTest, NothingToPublishSendsNoEvent) {
  publish_base_branch(app_, repo_, "develop");  // no origin
  make_origin();
  publish_base_branch(app_, repo_, "main");  // already there
  EXPECT_TRUE(events().empty());
}

TEST_F(BaseBranchPublishTest, ARefusedPushIsReportedWithGitsMessage) {
  make_origin();
  git({"branch", "develop"});
  const fs::path hook = origin_ / "hooks/pre-receive";
  worktree::testing::write_text(hook, "#!/bin/sh\necho 'refused by https://bot:s3cret@example.com/x' >&2\nexit 1\n");
  ::chmod(hook.c_str(), 0755);
  publish_base_branch(app_, repo_, "develop");
  const auto seen = events();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1]["status"], "failed");
  EXPECT_EQ(seen[1]["branch"], "develop");
  const std::string detail = seen[1]["detail"];
  EXPECT_NE(detail.find("refused by"), std::string::npos) << detail;
  EXPECT_EQ(detail.find("s3cret"), std::string::npos) << detail;
  EXPECT_FALSE(on_origin("develop"));
}

TEST_F(BaseBranchPublishTest, SavingANewBaseBranchPublishesItInTheBackground) {
  make_origin();
  git({"branch", "release"});
  ASSERT_TRUE(state_->set_repo_path(repo_).has_value());
  support::change_services(*state_, [](app_services::Services& services) {
    services.config_writes = std::make_shared<PublishOnlyServices>();
  });
  platform::InvokeRequest request{"write_config",
                                  R"({"config":{"version":"1.0","defaults":{"baseBranch":" release "}}})"};
  std::optional<bool> ok;
  platform::InvokeReply reply = [&ok](bool success, std::string) { ok = success; };
  ASSERT_TRUE(dispatch_config_command(app_, request, reply));
  ASSERT_EQ(ok, true);

  // The thread reports from off the main thread; its events arrive through the queue.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<nlohmann::json> seen;
  while ((seen = events()).size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], (nlohmann::json{{"status", "published"}, {"branch", "release"}}));
  EXPECT_TRUE(on_origin("release"));
}

}  // namespace
}  // namespace korvane::commands
