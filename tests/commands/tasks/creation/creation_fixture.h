// A real repository with a bare origin, opened as the project of a fresh AppState, and
// small readers of the task files the creation commands write.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/json_parse.h"
#include "records/front_matter/task_document.h"
#include "records/task_state/state_json.h"
#include "store/state/state.h"
#include "support/recording_telemetry.h"
#include "git/worktree/git_fixture.h"

namespace korvane::creation::testing {

namespace fs = std::filesystem;

using support::RecordingTelemetry;

// Prepares an AppState opened on a git repository with an empty task list and a telemetry
// recorder, and reads back the files that creation leaves under .korvane/tasks. The readers go to
// the disk on every call, so they show what was written and not what a command returned.
class CreationTest : public worktree::testing::GitRepoTest {
 protected:
  void SetUp() override {
    // The base has to run first, since the lines below use its repo_ and root_.
    GitRepoTest::SetUp();
    // Tests compare the full list of task ids, so no task may exist at the start.
    fs::remove_all(repo_ / ".korvane/tasks");
    state_ = state::AppState::create();
    ASSERT_TRUE(state_->set_repo_path(repo_));
    telemetry_ = std::make_shared<RecordingTelemetry>(root_ / "user");
    *state_->telemetry.lock() = telemetry_;
  }

  fs::path tasks() const { return repo_ / ".korvane/tasks"; }

  std::vector<std::string> task_ids() const {
    std::vector<std::string> ids;
    std::error_code ignored;
    // With an error code a missing folder gives an empty list instead of an exception, which is
    // the case until the first task is created. Directory order is unspecified, hence the sort.
    for (const auto& entry : fs::directory_iterator(tasks(), ignored)) ids.push_back(entry.path().filename().string());
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  std::string task_md(const std::string& id) const { return worktree::testing::read_text(tasks() / id / "task.md"); }

  records::TaskFrontmatter frontmatter(const std::string& id) const {
    auto parsed = records::parse_task_frontmatter(task_md(id));
    // A fatal assertion cannot be used in a function that returns a value, so a parse failure is
    // recorded and an empty record returned.
    EXPECT_TRUE(parsed) << parsed.error();
    return parsed ? parsed->frontmatter : records::TaskFrontmatter{};
  }

  records::StateJson state_json(const std::string& id) const {
    auto parsed = records::deserialize_state_json(worktree::testing::read_text(tasks() / id / "state.json"));
    EXPECT_TRUE(parsed) << parsed.error().message;
    return parsed ? *parsed : records::StateJson{};
  }

  // The raw JSON shows whether a key is present at all, which the typed record may not tell.
  nlohmann::json state_value(const std::string& id) const {
    auto parsed = codec::parse_json(worktree::testing::read_text(tasks() / id / "state.json"));
    EXPECT_TRUE(parsed);
    return parsed ? *parsed : nlohmann::json();
  }

  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<RecordingTelemetry> telemetry_;
};

}  // namespace korvane::creation::testing
