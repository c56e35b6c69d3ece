// What a stage launch leaves behind once its agent runs: the stage's status in
// state.json, the "stage_agent_started" task event and the analytics
// properties of "agent.started".
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "records/task_state/state_json.h"

namespace korvane::agent_launch {

// The stage becomes in_progress, started at `now`, unless it awaits approval
// or is approved: only an "approve_initial" launch of scope or architecture
// starts such a stage again.
void mark_stage_started(records::StateJson& state, std::string_view stage, std::string_view launch_mode,
                        const std::string& now);

// {"type":"stage_agent_started","timestamp","session_id","stage","mode"} and
// "model" only when one was chosen.
nlohmann::json stage_agent_started_event(const std::string& now, std::string_view session_id, std::string_view stage,
                                         std::string_view launch_mode, const std::optional<std::string>& model);

// The stage marked started and its "stage_agent_started" event appended, as one
// change of the task's state.json under its lock: the agent just started may
// already be writing the file through korvane's tools, and neither write may
// be lost. A task whose state cannot be read or written answers the error.
Result<void> record_started_stage(const std::filesystem::path& task_folder, std::string_view stage,
                                  std::string_view launch_mode, std::string_view session_id,
                                  const std::optional<std::string>& model);

// task_id, stage, mode, concurrent_sessions, and the task's gate policies and
// stage models (empty objects when absent).
nlohmann::json agent_started_properties(std::string_view task_id, std::string_view stage, std::string_view launch_mode,
                                        std::size_t concurrent_sessions, const records::StateJson& state);

}  // namespace korvane::agent_launch
