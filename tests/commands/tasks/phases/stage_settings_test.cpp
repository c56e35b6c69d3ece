// Gate policies and stage models: the accepted tables, and the commands that
// replace a task's map whole and log the change.
#include "commands/tasks/phases/stage_settings.h"

#include <gtest/gtest.h>

#include "pipeline/stage_pipeline/handoff/task_fixture.h"

namespace korvane::commands::tasks {
namespace {

using testing::kTaskId;
using testing::read_text;
using testing::write_text;
namespace fs = std::filesystem;

// Checks the two map validators against tables of accepted and refused maps, then the commands
// that store such maps on a task. A table row pairs a map with the exact error expected, or
// nullptr when the map is valid. The command tests read state.json and the event log back, because
// a change has to show in both and a refusal in neither.
struct MapCase {
  const char* name;
  records::TextMap map;
  const char* error;  // nullptr: valid
};

// Stage names and policies are matched exactly: "Auto" with a capital and " scope" with a leading
// space are both refused. The padded key is quoted as given, hence the double space in its
// message.
TEST(ValidateGatePolicies, AcceptsTheTableAndNamesTheFirstOffence) {
  const MapCase cases[] = {
      {"empty", {}, nullptr},
      {"scope auto, review stop", {{"scope", "auto"}, {"review", "stop"}}, nullptr},
      {"every stage",
       {{"scope", "stop"},
        {"design", "auto"},
        {"architecture", "stop"},
        {"implementation", "auto"},
        {"review", "stop"},
        {"release", "auto"}},
       nullptr},
      {"capital A", {{"review", "Auto"}}, "Invalid gate policy 'Auto' for stage review: must be one of stop, auto"},
      {"model slot as gate", {{"scope_initial", "stop"}}, "Unknown stage in gate policies: scope_initial"},
      {"padded key", {{" scope", "stop"}}, "Unknown stage in gate policies:  scope"},
  };
  for (const auto& c : cases) {
    auto result = validate_gate_policies(c.map);
    if (c.error == nullptr) {
      // The streamed error text is evaluated only when the expectation fails, so error() is not
      // called on a result that holds a value.
      EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error();
    } else {
      // The assertion guards the next line, since error() may be read only when the result holds
      // no value.
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
  }
}

// Scope has two model slots, scope_initial and scope_full, so plain "scope" is refused here
// although it is a valid gate stage. The reverse holds for gates, where scope_initial is unknown.
TEST(ValidateStageModels, AcceptsTheTableAndNamesTheFirstOffence) {
  const MapCase cases[] = {
      {"empty", {}, nullptr},
      {"both scope slots", {{"scope_initial", "haiku"}, {"scope_full", "fable"}, {"review", "opus"}}, nullptr},
      {"plain scope", {{"scope", "sonnet"}}, "Unknown stage in stage models: scope"},
      {"gpt", {{"design", "gpt"}}, "Invalid model 'gpt' for stage design: must be one of haiku, sonnet, opus, fable"},
      {"upper case",
       {{"release", "Opus"}},
       "Invalid model 'Opus' for stage release: must be one of haiku, sonnet, opus, fable"},
  };
  for (const auto& c : cases) {
    auto result = validate_stage_models(c.map);
    if (c.error == nullptr) {
      EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error();
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
  }
}

class StageSettings : public testing::TaskProject {};

TEST_F(StageSettings, EachCallReplacesTheWholeMapAndLogsIt) {
  ASSERT_TRUE(set_gate_policies(*state_, kTaskId, {{"scope", "auto"}, {"design", "stop"}, {"review", "stop"}}));
  // The second map holds just release. The earlier scope, design and review entries must
  // disappear, as the maps are not merged.
  auto task = set_gate_policies(*state_, kTaskId, {{"release", "auto"}});
  ASSERT_TRUE(task.has_value()) << task.error();
  EXPECT_EQ(state().gate_policies, (records::TextMap{{"release", "auto"}}));

  auto events = events_of_type("gate_policies_updated");
  ASSERT_EQ(events.size(), 2u);
  // The event records the complete new map, so the log shows what was in force after the change
  // without replaying older events.
  EXPECT_EQ(events[1]["policies"], (nlohmann::json{{"release", "auto"}}));
  EXPECT_TRUE(events[1]["timestamp"].is_string());
  EXPECT_EQ(state().updated_at, events[1]["timestamp"]);
}

TEST_F(StageSettings, AnEmptyMapRemovesTheMemberButIsStillLogged) {
  ASSERT_TRUE(set_stage_models(*state_, kTaskId, {{"design", "opus"}}));
  ASSERT_TRUE(set_stage_models(*state_, kTaskId, {}));
  // Clearing removes the stageModels key from the file altogether and does not leave an empty
  // object there. The event still shows the cleared map as {}.
  EXPECT_FALSE(state().stage_models.has_value());
  EXPECT_EQ(read_text(folder_ / "state.json").find("stageModels"), std::string::npos);
  auto events = events_of_type("stage_models_updated");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["models"], nlohmann::json::object());
}

TEST_F(StageSettings, RefusalsLeaveTheFileAlone) {
  const std::string before = read_text(folder_ / "state.json");
  // The model is valid and the stage key is not, so the refusal comes from the map's content
  // although the task exists.
  auto bad_map = set_stage_models(*state_, kTaskId, {{"scope", "opus"}});
  ASSERT_FALSE(bad_map);
  EXPECT_EQ(bad_map.error(), "Unknown stage in stage models: scope");
  // An empty map passes validation, which leaves the missing folder as the reason for the refusal.
  auto missing = set_gate_policies(*state_, "task-gone", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Task directory not found: task-gone");
  // Task_1 fails the check on the id's form, whereas task-gone passes it and fails on the folder
  // lookup.
  auto bad_id = set_gate_policies(*state_, "Task_1", {});
  ASSERT_FALSE(bad_id);
  EXPECT_EQ(bad_id.error(), "Invalid task ID: Task_1");
  EXPECT_EQ(read_text(folder_ / "state.json"), before);
}

}  // namespace
}  // namespace korvane::commands::tasks
