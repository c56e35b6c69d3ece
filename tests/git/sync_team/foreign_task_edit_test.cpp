// Two back ends on one bare remote, one of them working on a task: the other's
// commands that rewrite the task's document are refused with the text the
// state writes answer, so the owner's own edit never meets a second one at
// the next sync and nothing of either builder is held back by a conflict.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/read_text_file.h"
#include "commands/tasks/creation/creation_commands.h"
#include "commands/tasks/creation/story_brief.h"
#include "git/sync_team/team_fixture.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "records/task_state/state_json.h"
#include "store/task_store/state_file.h"
#include "support/command_call.h"

namespace korvane::sync_team {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOwnerDevice = "the-device-of-builder-2";

class ForeignTaskEditTest : public testing::TeamTest {
 protected:
  void SetUp() override {
    TeamTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Team::set_up(*team_, root_, 2), std::nullopt);
  }

  fs::path task_folder(std::size_t builder, const std::string& id) const {
    return team_->builders()[builder].checkout / ".korvane/tasks" / id;
  }
  std::string task_md(std::size_t builder, const std::string& id) const {
    return read_text_file(task_folder(builder, id) / "task.md").value_or("(unreadable)");
  }

  // What the owner's korvane records when it starts work on its task, its own
  // device as the owner, as git brings the file to the other builder.
  void owner_starts_work(const std::string& id) {
    const fs::path folder = task_folder(1, id);
    auto state = task_store::read_state_json_as_stored(folder);
    ASSERT_TRUE(state) << state.error();
    state->status = "active";
    state->owner_device_id = std::string(kOwnerDevice);
    state->owner_builder = records::OwnerBuilder{.source = "git-config", .display_name = "Builder 2"};
    const std::string text = records::serialize_state_json(*state);
    std::FILE* file = std::fopen((folder / "state.json").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
    ASSERT_EQ(std::fclose(file), 0);
  }

  support::CommandAnswer command_of(std::size_t builder, const std::string& name, const nlohmann::json& args) {
    auto app = std::make_shared<platform::HeadlessShell>(team_->builders()[builder].state);
    auto answer = support::call_command(creation::dispatch_creation_command, app, name, args.dump());
    app->wait_for_workers();
    return answer;
  }
};

TEST_F(ForeignTaskEditTest, ABodyEditOfATaskActiveElsewhereIsRefusedAndTheOwnersEditFlows) {
  std::string id;
  ASSERT_EQ(team_->new_task(1, id), std::nullopt);
  owner_starts_work(id);
  ASSERT_EQ(team_->sync_now(1), std::nullopt);
  ASSERT_EQ(team_->sync_now(0), std::nullopt);
  const std::string as_pulled = task_md(0, id);
  ASSERT_EQ(as_pulled, task_md(1, id));

  const std::string refusal = "This task is currently active in another desktop: " + id +
                              " is active on Builder 2's machine and is read-only here";
  struct Edit {
    std::string command;
    nlohmann::json args;
  };
  const std::vector<Edit> edits = {
      {"save_story_brief", {{"id", id}, {"brief", "my own idea of it"}}},
      {"link_issue", {{"id", id}, {"system", "github"}, {"issueId", "9"}, {"url", nullptr}}},
      {"unlink_issue", {{"id", id}, {"system", "github"}, {"issueId", "9"}}},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.command);
    const auto answer = command_of(0, edit.command, edit.args);
    ASSERT_TRUE(answer.handled);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value(), refusal);
    EXPECT_EQ(task_md(0, id), as_pulled);
  }

  // The owner rewrites the brief on its own machine; the other builder goes on
  // making tasks of its own.
  auto briefed = creation::with_story_brief(task_md(1, id), "the owner's brief");
  ASSERT_TRUE(briefed) << briefed.error();
  {
    std::FILE* file = std::fopen((task_folder(1, id) / "task.md").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(briefed->data(), 1, briefed->size(), file), briefed->size());
    ASSERT_EQ(std::fclose(file), 0);
  }
  std::string mine;
  ASSERT_EQ(team_->new_task(0, mine), std::nullopt);
  for (int round = 0; round < 2; ++round) ASSERT_EQ(team_->sync_round(), std::nullopt);

  EXPECT_EQ(task_md(0, id), *briefed);
  EXPECT_TRUE(fs::exists(task_folder(1, mine) / "task.md"));
  const std::vector<std::string> differences = team_->differences();
  std::string listed;
  for (const std::string& line : differences) listed += line + "\n";
  EXPECT_TRUE(differences.empty()) << listed;
}

}  // namespace
}  // namespace korvane::sync_team
