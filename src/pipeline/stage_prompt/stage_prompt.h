// The two texts a stage agent starts with: the instructions added to its system
// prompt and the first user message of its session.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::stage_prompt {

struct StagePrompt {
  std::string agent_instructions;
  std::string stage_prompt;
};

// Reads only; `launch_mode` is "start" when the caller was given none.
Result<StagePrompt> build_stage_prompt(const std::filesystem::path& repo_root, std::string_view task_id,
                                       std::string_view stage, std::string_view launch_mode);

}  // namespace korvane::stage_prompt
