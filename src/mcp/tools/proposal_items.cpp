// An empty batch is refused apart from a missing one, so the agent knows to add items.
#include "mcp/tools/proposal_items.h"

#include <nlohmann/json.hpp>

#include "mcp/tools/tool_arguments.h"

namespace korvane::mcp {

Result<nlohmann::json> check_proposal_items(const nlohmann::json& arguments) {
  const nlohmann::json* items = find_argument(arguments, "items");
  if (items == nullptr || !items->is_array()) return fail("Missing required `items` array");
  if (items->empty()) return fail("Cannot propose an empty batch: `items` must contain at least one item");
  return *items;
}

}  // namespace korvane::mcp
