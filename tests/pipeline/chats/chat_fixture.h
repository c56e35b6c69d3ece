// A temporary project opened in a fresh AppState behind a headless shell, with
// HOME in a temporary folder (the keyed locks' files go there), and helpers to
// call the record commands and to look at the record files they leave.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/table/command_table.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::chats::testing {

namespace fs = std::filesystem;
using nlohmann::json;

class ChatRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(state_->set_repo_path(project_.path()));
    shell_ = std::make_shared<platform::HeadlessShell>(state_);
  }

  fs::path root() const { return project_.path(); }
  fs::path chats() const { return root() / ".korvane" / "chats"; }
  fs::path builds() const { return root() / ".korvane" / "builds"; }

  support::CommandAnswer call(const std::string& name, const json& args = json::object()) {
    return support::call_command(commands::dispatch_any_command, shell_, name, args.dump());
  }

  // The answer of a call that must succeed, as a value.
  json answer(const std::string& name, const json& args = json::object()) {
    auto reply = call(name, args);
    EXPECT_TRUE(reply.handled) << name;
    EXPECT_TRUE(reply.ok) << name << " refused: " << reply.json;
    return reply.value();
  }

  // The refusal text of a call that must fail.
  std::string refusal(const std::string& name, const json& args = json::object()) {
    auto reply = call(name, args);
    EXPECT_TRUE(reply.handled) << name;
    EXPECT_FALSE(reply.ok) << name << " answered " << reply.json;
    return reply.value().is_string() ? reply.value().get<std::string>() : reply.json;
  }

  // A record file's contents as a value (the test fails when it does not parse).
  static json stored(const fs::path& file) { return json::parse(support::read_text(file)); }

  // The names of a folder's entries, sorted.
  static std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  support::TempFolder home_;
  support::TempFolder project_;
  support::ScopedEnv home_env_{"HOME", home_.path().string()};
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_;
};

// A chat record value as the front end sends it.
inline json chat_value(const std::string& id, const std::string& title) {
  return {{"chatId", id}, {"tabId", "tab-" + id}, {"title", title}, {"createdAt", "2026-01-31T09:05:00Z"}};
}

inline json build_value(const std::string& id, const std::string& title) {
  return {{"buildId", id}, {"tabId", "tab-" + id}, {"title", title}, {"createdAt", "2026-01-01T10:00:00Z"}};
}

inline json insight_value(const std::string& id) {
  return {
      {"id", id}, {"kind", "finding"}, {"title", "T " + id}, {"summary", "S"}, {"recordedAt", "2026-02-01T00:00:00Z"}};
}

}  // namespace korvane::chats::testing
