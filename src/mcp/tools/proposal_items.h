// The items of a backlog proposal, checked before the builder is asked.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace korvane::mcp {

// The `items` array when it has at least one element (the items themselves
// are not looked into); "Cannot propose an empty batch: `items` must contain
// at least one item" for an empty one, "Missing required `items` array" when
// it is absent or not an array.
Result<nlohmann::json> check_proposal_items(const nlohmann::json& arguments);

}  // namespace korvane::mcp
