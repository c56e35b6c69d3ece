// A headless application with a real AppState and a project folder in a
// temporary directory, for driving the configuration commands by name.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "commands/config/config_dispatch.h"
#include "platform/headless/headless_shell.h"
#include "state/state.h"

namespace korvane::commands::testing {

namespace fs = std::filesystem;

struct CommandReply {
  bool called = false;
  bool ok = false;
  std::string json;
};

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void put(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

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
    CommandReply reply;
    platform::InvokeRequest request{command, args};
    platform::InvokeReply answer = [&reply](bool ok, std::string json) {
      EXPECT_FALSE(reply.called) << "answered twice";
      reply = {true, ok, std::move(json)};
    };
    EXPECT_TRUE(dispatch_config_command(app_, request, answer)) << command;
    EXPECT_TRUE(reply.called) << command;
    return reply;
  }

  fs::path temp_;
  fs::path root_;
  fs::path korvane_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> app_;
};

}  // namespace korvane::commands::testing
