// Discussions and scope questions of a task: the commands through a headless shell over a
// real project folder, the file they leave, and the rules of threads and answers.
#include "commands/tasks/discussions/discussion_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "pipeline/stage_pipeline/actions/scope_questions.h"
#include "platform/headless/headless_shell.h"
#include "platform/process.h"
#include "pipeline/stage_pipeline/actions/actions_file.h"
#include "store/state/state.h"
#include "support/build_paths.h"
#include "support/command_call.h"
#include "support/scoped_env.h"

namespace korvane::commands {
namespace {

using stage_pipeline::store_scope_questions;

namespace fs = std::filesystem;

class DiscussionCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("korvane-discussions-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    folder_ = root_ / ".korvane" / "tasks" / "task-a";
    fs::create_directories(folder_);
    state_ = state::AppState::create();
    ASSERT_TRUE(state_->set_repo_path(root_));
    shell_ = std::make_shared<platform::HeadlessShell>(state_);
  }
  void TearDown() override { fs::remove_all(root_); }

  struct Answer {
    bool ok = false;
    nlohmann::json value;
  };
  Answer call(const std::string& command, const nlohmann::json& args) {
    auto answer = support::call_command(dispatch_discussion_command, shell_, command, args.dump());
    EXPECT_TRUE(answer.handled) << command;
    return {answer.ok, answer.value()};
  }
  std::string error_of(const std::string& command, const nlohmann::json& args) {
    auto answer = call(command, args);
    EXPECT_FALSE(answer.ok) << answer.value;
    return answer.value.is_string() ? answer.value.get<std::string>() : answer.value.dump();
  }
  nlohmann::json file() {
    std::ifstream in(folder_ / "actions.json");
    return nlohmann::json::parse(in);
  }
  nlohmann::json note(const std::string& section, const std::string& body,
                      std::optional<std::string> parent = std::nullopt) {
    nlohmann::json args{{"taskId", "task-a"}, {"artifactPath", "scope.md"}, {"sectionId", section}, {"body", body}};
    if (parent) args["parentId"] = *parent;
    auto answer = call("add_discussion", args);
    EXPECT_TRUE(answer.ok) << answer.value;
    return answer.value;
  }

  fs::path root_;
  fs::path folder_;
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> shell_;
};

TEST_F(DiscussionCommands, FirstNoteCreatesTheFileAndListingCreatesNothing) {
  auto listed = call("list_discussions", {{"taskId", "task-a"}});
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(listed.value, nlohmann::json::array());
  EXPECT_FALSE(fs::exists(folder_ / "actions.json"));

  auto added = note("intro", "first");
  EXPECT_EQ(added["authorId"], "local_builder");
  EXPECT_EQ(added["authorName"], "Builder");
  EXPECT_EQ(added["status"], "open");
  EXPECT_TRUE(added["parentId"].is_null());
  EXPECT_EQ(added["createdAt"], added["updatedAt"]);
  EXPECT_EQ(added["id"].get<std::string>().size(), 26u);
  auto stored = file();
  EXPECT_EQ(stored["version"], 2);
  EXPECT_EQ(stored["improvements"], nlohmann::json::array());
  EXPECT_EQ(stored["discussions"].size(), 1u);
  EXPECT_EQ(stored["scopeQuestions"], nlohmann::json::array());
}

// actions.json as a newer version wrote it: its own members, in the file and in a note,
// stay where they stood when a note is added and another resolved.
TEST_F(DiscussionCommands, ANewerVersionsMembersKeepTheirPlacesThroughEditsOfOtherNotes) {
  note("intro", "first");
  const std::string other = note("intro", "other")["id"];
  const auto own = nlohmann::ordered_json::parse(std::ifstream(folder_ / "actions.json"));
  // Before the file's first member, and after a note's first.
  nlohmann::ordered_json text = {{"boardColumn", "next"}};
  for (const auto& [key, value] : own.items()) text[key] = value;
  nlohmann::ordered_json newer_note;
  for (const auto& [key, value] : own["discussions"][0].items()) {
    newer_note[key] = value;
    if (newer_note.size() == 1) newer_note["reactions"] = {{"z", 2}, {"a", 1}};
  }
  text["discussions"][0] = newer_note;
  std::ofstream(folder_ / "actions.json") << text.dump(2);

  ASSERT_TRUE(call("resolve_discussion", {{"taskId", "task-a"}, {"discussionId", other}}).ok);
  note("outro", "last");
  const auto stored = nlohmann::ordered_json::parse(std::ifstream(folder_ / "actions.json"));
  EXPECT_EQ(stored.begin().key(), "boardColumn") << stored.dump(2);
  EXPECT_EQ(stored["boardColumn"], "next");
  EXPECT_EQ(stored["discussions"][0].dump(), newer_note.dump());
  EXPECT_EQ(stored["discussions"][1]["status"], "resolved");
  EXPECT_EQ(stored["discussions"].size(), 3u);
}

TEST_F(DiscussionCommands, RefusalsLeaveTheFileAsItWas) {
  auto top = note("intro", "top");
  auto reply = note("intro", "reply", top["id"].get<std::string>());
  const auto before = file();
  const std::pair<nlohmann::json, std::string> cases[] = {
      {{{"taskId", "task-a"}, {"artifactPath", ""}, {"sectionId", ""}, {"body", ""}}, "section_id is required"},
      {{{"taskId", "task-a"}, {"artifactPath", ""}, {"sectionId", "s"}, {"body", ""}}, "body is required"},
      {{{"taskId", "task-a"}, {"artifactPath", ""}, {"sectionId", "s"}, {"body", "b"}, {"parentId", "nope"}},
       "Discussion not found: nope"},
      {{{"taskId", "task-a"}, {"artifactPath", ""}, {"sectionId", "s"}, {"body", "b"}, {"parentId", reply["id"]}},
       "Cannot reply to a reply. Replies must reference a top-level discussion."},
      {{{"taskId", "task-b"}, {"artifactPath", ""}, {"sectionId", "s"}, {"body", "b"}},
       "Task directory not found: task-b"},
      {{{"taskId", "Task_B"}, {"artifactPath", ""}, {"sectionId", "s"}, {"body", "b"}}, "Invalid task ID: Task_B"},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(error_of("add_discussion", args), message) << args;
  EXPECT_EQ(file(), before);
  // A body of blanks is a body.
  note("intro", "   ");
}

TEST_F(DiscussionCommands, ResolvingATopLevelNoteResolvesItsOpenReplies) {
  auto top = note("intro", "top");
  const std::string top_id = top["id"];
  note("intro", "open reply", top_id);
  auto early = note("intro", "resolved early", top_id);
  auto resolved_early = call("resolve_discussion", {{"taskId", "task-a"}, {"discussionId", early["id"]}});
  ASSERT_TRUE(resolved_early.ok);
  // Make the early resolution's time visibly older than the parent's.
  auto actions = stage_pipeline::read_actions_json(folder_);
  ASSERT_TRUE(actions);
  actions->discussions[2].updated_at = "2000-01-01T00:00:00Z";
  ASSERT_TRUE(stage_pipeline::write_actions_json(folder_, *actions));

  auto resolved = call("resolve_discussion", {{"taskId", "task-a"}, {"discussionId", top_id}});
  ASSERT_TRUE(resolved.ok);
  auto stored = file()["discussions"];
  for (int i : {0, 1}) {
    EXPECT_EQ(stored[i]["status"], "resolved");
    EXPECT_EQ(stored[i]["updatedAt"], resolved.value["updatedAt"]);
  }
  EXPECT_EQ(stored[2]["updatedAt"], "2000-01-01T00:00:00Z");
  // Again: unchanged.
  auto again = call("resolve_discussion", {{"taskId", "task-a"}, {"discussionId", top_id}});
  EXPECT_EQ(again.value, resolved.value);
  EXPECT_EQ(error_of("resolve_discussion", {{"taskId", "task-a"}, {"discussionId", "x"}}), "Discussion not found: x");
}

TEST_F(DiscussionCommands, ListingFiltersExactlyAndOrdersByCreation) {
  records::ActionsJson actions;
  auto make = [](std::string id, std::string section, std::string status, std::string created) {
    return records::Discussion{id, "task-a", "", section, std::nullopt, "a", "n", "b", status, created, created};
  };
  actions.discussions = {
      make("3", "s", "open", "2026-01-03T00:00:00Z"), make("1", "s", "resolved", "2026-01-01T00:00:00Z"),
      make("2", "other", "open", "2026-01-02T00:00:00Z"), make("4", "s", "open", "2026-01-01T00:00:00Z"),
      make("5", "s", "wontfix", "2026-01-05T00:00:00Z")};
  ASSERT_TRUE(stage_pipeline::write_actions_json(folder_, actions));
  auto ids = [&](const nlohmann::json& args) {
    auto answer = call("list_discussions", args);
    EXPECT_TRUE(answer.ok) << answer.value;
    std::string out;
    for (const auto& d : answer.value) out += d["id"].get<std::string>();
    return out;
  };
  EXPECT_EQ(ids({{"taskId", "task-a"}}), "14235");
  EXPECT_EQ(ids({{"taskId", "task-a"}, {"sectionId", "s"}}), "1435");
  EXPECT_EQ(ids({{"taskId", "task-a"}, {"sectionId", "s"}, {"status", "open"}}), "43");
  EXPECT_EQ(ids({{"taskId", "task-a"}, {"status", "wontfix"}}), "5");
}

TEST_F(DiscussionCommands, NotesFromManyThreadsAreAllKept) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      auto added = stage_pipeline::append_discussion(
          folder_, {"task-a", "", "s", std::nullopt, "local_agent", "korvane", "note " + std::to_string(i)});
      EXPECT_TRUE(added) << added.error();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(file()["discussions"].size(), 8u);
}

// A second korvane process adding notes while this one stores scope questions: the
// file's keyed lock holds across processes, so everything stays and the file parses.
TEST_F(DiscussionCommands, TwoProcessesKeepEveryNoteAndQuestion) {
  const support::ScopedEnv home("HOME", root_.string());
  constexpr int kEach = 100;
  const fs::path start = root_ / "start";
  std::optional<Result<platform::ProcessResult>> other;
  std::thread process([&] {
    other =
        platform::run_process({.program = support::build_bin_dir() + "/task_file_writer",
                               .args = {"actions", folder_.string(), std::to_string(kEach), "other", start.string()},
                               .time_limit = std::chrono::milliseconds(120000)});
  });
  std::ofstream(start) << "go";
  int failed = 0;
  for (int i = 0; i < kEach; ++i) {
    if (!store_scope_questions(folder_, "task-a", {{"question " + std::to_string(i), std::nullopt}})) ++failed;
  }
  process.join();
  ASSERT_TRUE(other && other->has_value());
  EXPECT_TRUE((*other)->success()) << (*other)->err;
  EXPECT_EQ(failed, 0);
  auto actions = stage_pipeline::read_actions_json(folder_);
  ASSERT_TRUE(actions) << actions.error();
  EXPECT_EQ(actions->discussions.size(), static_cast<std::size_t>(kEach));
  EXPECT_EQ(actions->scope_questions.size(), static_cast<std::size_t>(kEach));
}

TEST_F(DiscussionCommands, AFileWithoutVersionBlocksEveryOperation) {
  std::ofstream(folder_ / "actions.json") << R"({"improvements":[],"discussions":[]})";
  EXPECT_EQ(error_of("list_discussions", {{"taskId", "task-a"}}),
            "Failed to parse actions.json: missing field `version` at line 1 column 36");
  EXPECT_EQ(error_of("list_scope_questions", {{"taskId", "task-a"}}).rfind("Failed to parse actions.json: ", 0), 0u);
}

TEST_F(DiscussionCommands, ScopeQuestionsAreStoredOnceAnsweredAndTakenBack) {
  auto stored = store_scope_questions(folder_, "task-a",
                                      {{"Which database?", "  Postgres "},
                                       {"  Which database?  ", std::nullopt},
                                       {"which database?", "   "},
                                       {"   ", "x"}});
  ASSERT_TRUE(stored) << stored.error();
  ASSERT_EQ(stored->size(), 2u);
  EXPECT_EQ((*stored)[0].suggested_answer, "Postgres");
  EXPECT_FALSE((*stored)[1].suggested_answer);
  EXPECT_EQ((*stored)[0].created_at, (*stored)[1].created_at);
  EXPECT_TRUE(file()["scopeQuestions"][1]["suggestedAnswer"].is_null());
  const std::string id = (*stored)[0].id;

  EXPECT_EQ(error_of("answer_scope_question", {{"taskId", "task-a"}, {"questionId", "unknown"}, {"answer", "  "}}),
            "answer is required");
  EXPECT_EQ(error_of("answer_scope_question", {{"taskId", "task-a"}, {"questionId", "unknown"}, {"answer", "yes"}}),
            "Scope question not found: unknown");
  EXPECT_TRUE(shell_->emits().empty());

  auto answered = call("answer_scope_question", {{"taskId", "task-a"}, {"questionId", id}, {"answer", "  yes  "}});
  ASSERT_TRUE(answered.ok) << answered.value;
  EXPECT_EQ(answered.value["answer"], "yes");
  EXPECT_EQ(answered.value["status"], "answered");
  auto reverted = call("revert_scope_question", {{"taskId", "task-a"}, {"questionId", id}});
  ASSERT_TRUE(reverted.ok);
  EXPECT_TRUE(reverted.value["answer"].is_null());
  EXPECT_EQ(reverted.value["status"], "open");
  EXPECT_EQ(reverted.value["suggestedAnswer"], "Postgres");
  auto emits = shell_->emits();
  ASSERT_EQ(emits.size(), 2u);
  EXPECT_EQ(emits[0].event, "mcp:scope-questions-updated");
  EXPECT_EQ(nlohmann::json::parse(emits[0].payload_json), (nlohmann::json{{"taskId", "task-a"}}));

  auto listed = call("list_scope_questions", {{"taskId", "task-a"}});
  ASSERT_TRUE(listed.ok);
  EXPECT_EQ(listed.value.size(), 2u);
  EXPECT_EQ(listed.value[0]["id"], id);
}

TEST_F(DiscussionCommands, OnlyBlankQuestionsStillCreateTheFile) {
  auto stored = store_scope_questions(folder_, "task-a", {{"  ", std::nullopt}});
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->empty());
  EXPECT_EQ(file()["version"], 2);
}

}  // namespace
}  // namespace korvane::commands
