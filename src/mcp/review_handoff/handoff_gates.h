// The two gates a stage agent's hand-off must pass before anything is recorded:
// passing test results since the task entered review, and every planned phase
// approved in implementation.
#pragma once

#include <optional>
#include <string>

#include "records/task_state/state_json.h"

namespace korvane::mcp {

// Passes when some test report after the newest entry into review (compared as
// texts) has an integer `passed` above 0 and an integer `failed` of 0.
bool review_gate_passes(const records::StateJson& task);

// None when the gate passes: the distinct phases (0-based indices below
// totalPhases) approved since the newest loop-back number totalPhases, or the
// phase counter reached it. Otherwise the refusal text.
std::optional<std::string> implementation_gate_refusal(const records::StateJson& task);

}  // namespace korvane::mcp
