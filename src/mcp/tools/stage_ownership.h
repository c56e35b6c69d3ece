// The stage-ownership guard: an agent of an earlier stage may not keep writing
// into a task that has moved on to another stage.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::mcp {

// Passes without a string `task_id` and for a session bound to a word that is
// not one of the six stages; fails with the task folder's or state.json's
// errors. A session of another stage, or of none ("(none)"), is refused with
// "Stage-ownership violation: …": the refusal is recorded in state.json
// (updatedAt kept), a commit of the task folder asked for and
// "korvane:cross-stage-tool-rejected" emitted.
Result<void> check_stage_ownership(const platform::AppHandlePtr& app, std::string_view tool,
                                   const nlohmann::json& arguments, const std::optional<std::string>& stage);

}  // namespace korvane::mcp
