// The chat agent's project context.
#include "stage_prompt/project_context.h"

namespace korvane::stage_prompt {

std::string project_context_block(const std::filesystem::path&) { return {}; }

}  // namespace korvane::stage_prompt
