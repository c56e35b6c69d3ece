// The model and effort of a stage agent: the task's per-stage choice over the
// role document's, and the scope pass that picks one of the two scope keys.
#include "pipeline/launch/stage_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane::agent_launch {
namespace {

using json = nlohmann::json;

// Has the shape of the event a launch logs. Only the mode varies, so the order of the events
// decides the cases, not their timestamps, which are all the same.
json scope_started(const std::string& mode) {
  return {{"type", "stage_agent_started"}, {"stage", "scope"}, {"mode", mode}, {"timestamp", "t"}};
}

// "start" stands for the initial pass, "autonomous" and "approve_initial" for the full one.
// "continue" decides nothing by itself, so the search goes on to the launch before it.
TEST(ScopeModelKind, TheNewestScopeLaunchWithADecisiveModeCounts) {
  struct Case {
    std::vector<json> events;
    std::optional<std::string> kind;
  };
  // Order matters: start then approve_initial gives "full", the reverse gives "initial". Events of
  // other stages, a mode that is not a string and entries that are not objects are passed over
  // without an error.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{scope_started("start")}, "initial"},
      {{scope_started("start"), scope_started("approve_initial")}, "full"},
      {{scope_started("autonomous"), scope_started("continue")}, "full"},  // continue is passed over
      {{scope_started("approve_initial"), scope_started("start")}, "initial"},
      {{scope_started("continue")}, std::nullopt},
      {{json{{"type", "stage_agent_started"}, {"stage", "design"}, {"mode", "autonomous"}}}, std::nullopt},
      {{json{{"type", "stage_agent_started"}, {"stage", "scope"}, {"mode", 3}}, json("not an object")}, std::nullopt},
  };
  // The index is printed on failure to tell which row of the table broke.
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(scope_model_kind(cases[i].events), cases[i].kind) << i;
}

TEST(StageModelOverride, TheStageKeyAndTheScopePassKeysChooseTheEntry) {
  records::StateJson state;
  state.stage_models = records::TextMap{{"scope_initial", "haiku"}, {"scope_full", "opus"}, {"review", "fable"}};
  struct Case {
    std::vector<json> events;
    std::string stage;
    std::string mode;
    std::optional<std::string> model;
  };
  // Scope has no entry under its own name here, only one for each pass. A mode decides the pass
  // directly, and an unknown one falls back to scope_initial. "continue" looks at the earlier
  // events: after approve_initial it takes scope_full, hence "opus". Other stages use their own
  // name as the key, whatever the events say.
  const std::vector<Case> cases = {
      {{}, "scope", "start", "haiku"},
      {{}, "scope", "autonomous", "opus"},
      {{}, "scope", "approve_initial", "opus"},
      {{}, "scope", "something-else", "haiku"},
      {{}, "scope", "continue", "haiku"},  // no earlier scope launch
      {{scope_started("start")}, "scope", "continue", "haiku"},
      {{scope_started("approve_initial")}, "scope", "continue", "opus"},
      {{}, "review", "start", "fable"},
      {{}, "design", "start", std::nullopt},  // no entry for the stage
  };
  for (const Case& c : cases) {
    state.events = c.events;
    EXPECT_EQ(stage_model_override(state, c.stage, c.mode), c.model) << c.stage << "/" << c.mode;
  }
  // With no map at all the answer is none, the same as for a map without the stage.
  state.stage_models.reset();
  EXPECT_EQ(stage_model_override(state, "review", "start"), std::nullopt);
}

TEST(StageModelOverride, AnUnknownModelIsDroppedWithOneLineNamingItsKey) {
  records::StateJson state;
  // "Opus" is as unknown as "gpt": model names are compared with their case.
  state.stage_models = records::TextMap{{"design", "gpt"}, {"review", "Opus"}};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(stage_model_override(state, "design", "start"), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[stage_model_override] unknown model `gpt` for stage key `design`; dropping (allowed: haiku, sonnet, "
            "opus, fable)\n");
  // The document's model is used instead: the reviewer's names sonnet and high effort.
  ::testing::internal::CaptureStderr();
  // Dropping the bad entry must not fail the launch or leave the model empty when the document
  // names one.
  EXPECT_EQ(choose_stage_model("reviewer", state, "review", "start"), (StageModelChoice{"sonnet", "high"}));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("`Opus` for stage key `review`"), std::string::npos);
}

TEST(ChooseStageModel, TheOverrideWinsTheDocumentsModelAndTheEffortIsAlwaysTheDocuments) {
  records::StateJson state;
  EXPECT_EQ(choose_stage_model("reviewer", state, "review", "start"), (StageModelChoice{"sonnet", "high"}));
  // The implementer's document names neither model nor effort, so both stay empty.
  EXPECT_EQ(choose_stage_model("implementer", state, "implementation", "start"), (StageModelChoice{}));
  state.stage_models = records::TextMap{{"review", "opus"}, {"implementation", "haiku"}};
  // Only the model changes from "sonnet" to "opus"; "high" stays. For the implementer the override
  // fills in the model but brings no effort with it.
  EXPECT_EQ(choose_stage_model("reviewer", state, "review", "start"), (StageModelChoice{"opus", "high"}));
  EXPECT_EQ(choose_stage_model("implementer", state, "implementation", "start"),
            (StageModelChoice{"haiku", std::nullopt}));
}

}  // namespace
}  // namespace korvane::agent_launch
