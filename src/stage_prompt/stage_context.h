// The working context a stage agent loads first: everything it needs to read
// for one task and one stage, as one markdown text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::stage_prompt {

// Fails only when the task's own task.md cannot be read or its front matter parsed.
Result<std::string> build_stage_context(const std::filesystem::path& repo_root,
                                        std::string_view task_id, std::string_view stage);

}  // namespace korvane::stage_prompt
