// The `total_phases` argument of the scope writers: the number of phase
// subsections the agent declares, never inferred from the markdown.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace korvane::mcp {

// A non-negative integer (JSON number or decimal text) of at most 4294967295.
Result<std::uint32_t> parse_total_phases_arg(const nlohmann::json& arguments);

}  // namespace korvane::mcp
