// Which model a stage agent runs: the task's per-stage choice (`stageModels`)
// over the model its role's document names. The scope stage has two choices,
// its first pass and its full pass, told apart by the task's launch history.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "records/task_state/state_json.h"

namespace korvane::agent_launch {

// From the newest "stage_agent_started" event of scope with a text mode:
// "start" gives "initial", "autonomous" and "approve_initial" give "full";
// other modes ("continue") are passed over. None without such an event.
std::optional<std::string> scope_model_kind(const std::vector<nlohmann::json>& events);

// The `stageModels` entry for the stage ("scope_initial" or "scope_full" for
// scope, by mode). An entry that is not an allowed model is dropped with one
// line on standard error; a missing map or key gives none.
std::optional<std::string> stage_model_override(const records::StateJson& state, std::string_view stage,
                                                std::string_view launch_mode);

struct StageModelChoice {
  std::optional<std::string> model;
  std::optional<std::string> effort;
  bool operator==(const StageModelChoice&) const = default;
};

// The override, else the role document's model; the document's effort.
StageModelChoice choose_stage_model(std::string_view role, const records::StateJson& state, std::string_view stage,
                                    std::string_view launch_mode);

}  // namespace korvane::agent_launch
