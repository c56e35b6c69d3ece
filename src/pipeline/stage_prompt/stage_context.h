// The working context a stage agent loads first: everything it needs to read
// for one task and one stage, as one markdown text of blocks joined by a blank
// line, a block with nothing to say left out.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::stage_prompt {

// Fails when the task id is not valid, or when the task's own task.md cannot be
// read or its front matter parsed; every other missing file leaves its block out.
Result<std::string> build_stage_context(state::AppState& state, const std::filesystem::path& repo_root,
                                        std::string_view task_id, std::string_view stage);

// The scope stage's context (build_stage_context hands "scope" here): the parent
// task and the builder's brief in place of the body, earlier outputs and state.
Result<std::string> scope_stage_context(state::AppState& state, const std::filesystem::path& repo_root,
                                        std::string_view task_id);

}  // namespace korvane::stage_prompt
