// The sign-in probe against the real agent CLI and the scripted model service, as
// the onboarding runs it: the CLI found on PATH and led by the session reaper, the
// environment inherited, and the model's "pong" read as a signed-in CLI. What the CLI printed is in the failure
// message, so a run that reads "unknown" says why.
#include "agents/cli/signin_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model_service.h"
#include "platform/containment/session_containment.h"
#include "real_agent_cli.h"
#include "support/build_paths.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace korvane::agent_cli {
namespace {

namespace fs = std::filesystem;
using model_service::ModelService;
using model_service::ScriptedBlock;
using model_service::ScriptedTurn;

class SigninProbeCli : public ::testing::Test {
 protected:
  void SetUp() override {
    cli_ = support::installed_agent_cli();
    if (!cli_) GTEST_SKIP() << "the agent CLI is not installed (scripts/setup installs it into tests/agents/cli)";
    fs::create_directories(bin_);
    fs::create_directories(project_);
    fs::create_directories(home_);
    fs::create_symlink(*cli_, bin_ / "claude");
    ASSERT_TRUE(support::seed_agent_cli_home(home_, project_));
    platform::use_session_reaper(platform::SessionReaperSetup{.launcher = support::build_bin_dir() + "/korvane"});
  }
  void TearDown() override { platform::use_session_reaper(std::nullopt); }

  // The CLI's environment as agent_cli_command sets it, here inherited by the probe.
  void point_at(const ModelService& model) {
    const auto command = support::agent_cli_command(*cli_, model, {.home = home_, .working_dir = project_});
    for (const auto& [name, value] : command.env_set) env_.push_back(std::make_unique<support::ScopedEnv>(name, value));
    for (const auto& name : command.env_remove)
      env_.push_back(std::make_unique<support::ScopedEnv>(name, std::nullopt));
    const char* path = std::getenv("PATH");
    env_.push_back(std::make_unique<support::ScopedEnv>("PATH", bin_.string() + ":" + (path ? path : "")));
  }

  std::optional<fs::path> cli_;
  support::TempFolder temp_;
  fs::path bin_ = temp_.path() / "bin";
  fs::path home_ = temp_.path() / "home";
  fs::path project_ = temp_.path() / "project";
  std::vector<std::unique_ptr<support::ScopedEnv>> env_;
};

TEST_F(SigninProbeCli, AModelThatAnswersIsASignedInCli) {
  auto model = ModelService::start_responding(
      [](const nlohmann::json&) { return std::optional<ScriptedTurn>(ScriptedTurn{ScriptedBlock::of_text("pong")}); });
  ASSERT_TRUE(model) << model.error();
  point_at(**model);
  const auto status = probe_claude_signin(project_);
  EXPECT_EQ(status.reason, "ok") << status.detail.value_or("");
  EXPECT_TRUE(status.authenticated);
  EXPECT_GE((*model)->turns_taken(), 1u);
}

}  // namespace
}  // namespace korvane::agent_cli
