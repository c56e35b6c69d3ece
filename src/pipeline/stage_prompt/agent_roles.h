// Which agent role serves each pipeline stage.
#pragma once

#include <optional>
#include <string_view>

namespace korvane::stage_prompt {

// The role (built-in agent document name without ".md") of a stage; none for a
// name that is not one of the six stages, compared exactly.
std::optional<std::string_view> agent_for_stage(std::string_view stage);

}  // namespace korvane::stage_prompt
