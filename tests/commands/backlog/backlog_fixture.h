// A real repository opened as the project of a fresh AppState, a headless shell,
// and backlog item files written and read back as the store keeps them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "pipeline/backlog/backlog_store.h"
#include "commands/table/command_table.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "support/recording_telemetry.h"
#include "git/worktree/git_fixture.h"

namespace korvane::commands::testing {

namespace fs = std::filesystem;

class BacklogCommandTest : public worktree::testing::GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    fs::remove_all(repo_ / ".korvane/tasks");  // the repository fixture's own sample task
    state_ = state::AppState::create();
    ASSERT_TRUE(state_->set_repo_path(repo_));
    telemetry_ = std::make_shared<support::RecordingTelemetry>(root_ / "user");
    *state_->telemetry.lock() = telemetry_;
    shell_ = std::make_shared<platform::HeadlessShell>(state_);
  }

  fs::path backlog() const { return repo_ / ".korvane/backlog"; }

  // An item file as the store writes it; type "task", grooming "pending".
  backlog::BacklogItem put_item(const std::string& id, const std::string& created_at = "2026-01-01T00:00:00Z",
                                const std::string& raw_text = "Some idea") {
    backlog::BacklogItem item;
    item.id = id;
    item.raw_text = raw_text;
    item.title = "Title of " + id;
    item.type = "task";
    item.grooming_status = "pending";
    item.created_at = created_at;
    fs::create_directories(backlog());
    worktree::testing::write_text(backlog() / (id + ".md"), backlog::render_backlog_item(item));
    return item;
  }

  backlog::BacklogItem stored(const std::string& id) const {
    auto item = backlog::load_backlog_item(backlog(), id);
    EXPECT_TRUE(item) << item.error();
    return item ? *item : backlog::BacklogItem{};
  }

  support::CommandAnswer call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    return support::call_command(dispatch_any_command, shell_, name, args.dump());
  }

  // The refusal text of a call that must fail.
  std::string refusal(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    auto answer = call(name, args);
    EXPECT_TRUE(answer.handled) << name;
    EXPECT_FALSE(answer.ok) << name << " answered " << answer.json;
    return answer.value().is_string() ? answer.value().get<std::string>() : answer.json;
  }

  int backlog_changed_events() const {
    int count = 0;
    for (const auto& emit : shell_->emits()) count += emit.event == "korvane:backlog-changed";
    return count;
  }

  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<support::RecordingTelemetry> telemetry_;
  std::shared_ptr<platform::HeadlessShell> shell_;
};

}  // namespace korvane::commands::testing
