// The project context of a chat agent: the project profile and the memory views.
#pragma once

#include <filesystem>
#include <string>

namespace korvane::stage_prompt {

// Never fails; missing files leave their part out.
std::string project_context_block(const std::filesystem::path& repo_root);

}  // namespace korvane::stage_prompt
