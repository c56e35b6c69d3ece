// A headless application with a real AppState and a project folder in a
// temporary directory, for driving the configuration commands by name.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "commands/config/config_dispatch.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "support/text_files.h"

namespace korvane::commands::testing {

namespace fs = std::filesystem;

using support::read_text;
using support::write_text;

struct CommandReply {
  bool called = false;
  bool ok = false;
  std::string json;
};

class ConfigCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "korvane-config-cmd-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    temp_ = fs::canonical(pattern);
    root_ = temp_ / "shop";
    korvane_ = root_ / ".korvane";
    fs::create_directories(korvane_);
    state_ = state::AppState::create();
    app_ = std::make_shared<platform::HeadlessShell>(state_);
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(temp_, ignored);
  }

  void open_project() { ASSERT_TRUE(state_->set_repo_path(root_).has_value()); }

  CommandReply call(const std::string& command, const std::string& args = "{}") {
    auto answer = support::call_command(dispatch_config_command, app_, command, args);
    EXPECT_TRUE(answer.handled) << command;
    return {answer.handled && !answer.json.empty(), answer.ok, answer.json};
  }

  fs::path temp_;
  fs::path root_;
  fs::path korvane_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> app_;
};

}  // namespace korvane::commands::testing
