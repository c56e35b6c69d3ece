// The task states the terminal-session tests start from: the test task on a
// stage, its implementation stage in a given status, with the given events.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/task_state/state_json.h"
#include "support/task_project.h"

namespace korvane::pty::testing {

inline records::StateJson task_state(records::StageStatus status, std::vector<nlohmann::json> events = {},
                                     std::string stage = "implementation") {
  records::StateJson state;
  state.id = std::string(support::kTaskId);
  state.status = "active";
  state.stage = std::move(stage);
  state.total_phases = 2;
  state.created_at = "2026-01-01T00:00:00Z";
  state.updated_at = "2026-01-01T00:00:00Z";
  state.events = std::move(events);
  state.stages.emplace();
  (*state.stages)["implementation"].status = status;
  return state;
}

}  // namespace korvane::pty::testing
