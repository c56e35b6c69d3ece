// The markdown an implementer reads of one architecture intel pass, and the
// scorecard counts made to agree with their items.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace korvane::mcp {

// "decisions": the open decisions with their options; any other pass: the
// summary and the detailed phases. The diagram and scorecard are not rendered.
std::string render_architecture_intel(std::string_view pass, const nlohmann::json& payload);

// Every scorecard tile that is an object with an `items` array gets `count` set
// to the number of its items; nothing else changes.
void normalize_scorecard_counts(nlohmann::json& payload);

}  // namespace korvane::mcp
