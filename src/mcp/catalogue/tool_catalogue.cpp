// The entries come from the embedded JSON text, parsed once; the read-only hint
// comes from the tool sets, so that one table decides it.
#include "mcp/catalogue/tool_catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/codec/json_parse.h"
#include "mcp/catalogue/tool_catalogue_text.h"
#include "agents/mcp_config/tool_sets.h"

namespace korvane::mcp {
namespace {

bool is_entry(const nlohmann::json& entry) {
  return entry.is_object() && entry.contains("name") && entry["name"].is_string() && entry.contains("description") &&
         entry["description"].is_string() && entry.contains("inputSchema") && entry["inputSchema"].is_object();
}

// The text is part of the program: one that does not parse into entries is a
// build fault, which the catalogue's tests catch before any release.
const nlohmann::json& catalogue_data() {
  static const nlohmann::json data = [] {
    auto parsed = parse_json(tool_catalogue_json());
    if (!parsed) {
      std::fprintf(stderr, "The embedded MCP tool catalogue does not parse: %s\n", parsed.error().text().c_str());
      std::abort();
    }
    if (!parsed->is_array() || !std::all_of(parsed->begin(), parsed->end(), is_entry)) {
      std::fprintf(stderr, "The embedded MCP tool catalogue is not a list of tool entries\n");
      std::abort();
    }
    return std::move(*parsed);
  }();
  return data;
}

}  // namespace

std::vector<McpToolDefinition> build_tool_catalogue() {
  std::vector<McpToolDefinition> catalogue;
  catalogue.reserve(catalogue_data().size());
  for (const auto& entry : catalogue_data())
    catalogue.push_back({entry["name"].get<std::string>(), entry["description"].get<std::string>(),
                         entry["inputSchema"], std::nullopt});
  for (auto& tool : catalogue) {
    const ToolRow* row = find_tool_row(tool.name);
    if (row != nullptr && row->read_only) tool.annotations = McpToolAnnotations{true};
  }
  return catalogue;
}

}  // namespace korvane::mcp
