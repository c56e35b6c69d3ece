// A real repository opened as the project of a fresh AppState, with a headless
// shell to call the commands through and a recording analytics client. A folder
// beside the repository plays the outside world that links may point to.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/table/command_table.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "support/recording_telemetry.h"
#include "git/worktree/git_fixture.h"

namespace korvane::project_files::testing {

namespace fs = std::filesystem;
using nlohmann::json;

class ProjectFilesTest : public worktree::testing::GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    outside_ = root_ / "outside";
    worktree::testing::write_text(outside_ / "secret.txt", "not for the browser\n");
    state_ = state::AppState::create();
    ASSERT_TRUE(state_->set_repo_path(repo_));
    telemetry_ = std::make_shared<support::RecordingTelemetry>(root_ / "user");
    *state_->telemetry.lock() = telemetry_;
    shell_ = std::make_shared<platform::HeadlessShell>(state_);
  }

  support::CommandAnswer call(const std::string& name, const json& args) {
    return support::call_command(commands::dispatch_any_command, shell_, name, args.dump());
  }

  // The answer of a call that must succeed.
  json answer(const std::string& name, const json& args) {
    auto reply = call(name, args);
    EXPECT_TRUE(reply.handled) << name;
    EXPECT_TRUE(reply.ok) << name << " " << args.dump() << " refused: " << reply.json;
    return reply.value();
  }

  // The refusal text of a call that must fail.
  std::string refusal(const std::string& name, const json& args) {
    auto reply = call(name, args);
    EXPECT_TRUE(reply.handled) << name;
    EXPECT_FALSE(reply.ok) << name << " " << args.dump() << " answered " << reply.json;
    const json value = reply.value();
    return value.is_string() ? value.get<std::string>() : reply.json;
  }

  void link(const fs::path& target, const std::string& relative) { fs::create_symlink(target, repo_ / relative); }

  fs::path outside_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<support::RecordingTelemetry> telemetry_;
  std::shared_ptr<platform::HeadlessShell> shell_;
};

}  // namespace korvane::project_files::testing
