// Each entry is written in its record order; the result object holds only `tools`.
#include "mcp/rpc/tools_list_text.h"

#include "base/codec/json_emit.h"
#include "mcp/rpc/free_object.h"

namespace korvane::mcp {

std::string tools_list_result_text(const std::vector<McpToolDefinition>& tools) {
  auto entries = nlohmann::ordered_json::array();
  for (const auto& tool : tools) entries.push_back(to_ordered(tool));
  return codec::to_compact_json(free_object({{"tools", std::move(entries)}}));
}

}  // namespace korvane::mcp
