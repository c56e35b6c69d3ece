// Per-task stage settings: the gate policy of each stage ("stop" or "auto")
// and the model each stage's agent runs with.
#pragma once

#include <string_view>

#include "base/result.h"
#include "records/task_state/state_json.h"
#include "records/task_view/task_view.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::tasks {

// The first offending entry: "Unknown stage in gate policies: {stage}" or
// "Invalid gate policy '{policy}' for stage {stage}: must be one of stop, auto".
Result<void> validate_gate_policies(const records::TextMap& policies);

// "Unknown stage in stage models: {stage}" or "Invalid model '{model}' for
// stage {stage}: must be one of haiku, sonnet, opus, fable".
Result<void> validate_stage_models(const records::TextMap& models);

// Replace the whole map (an empty map removes the member), append the change
// event, answer the reloaded task.
Result<records::TaskDetail> set_gate_policies(state::AppState& state, std::string_view id,
                                              const records::TextMap& policies);
Result<records::TaskDetail> set_stage_models(state::AppState& state, std::string_view id,
                                             const records::TextMap& models);

}  // namespace korvane::commands::tasks
