// The argument readers every tool handler shares.
#include "mcp/waiting/tool_arguments.h"

#include <nlohmann/json.hpp>

namespace korvane::mcp {

// Reads text arguments out of a tool call's JSON, with the required reader built on the optional
// one so that both accept the same values.
std::string missing_argument_text(std::string_view name) {
  return "Missing required argument: " + std::string(name);
}

std::optional<std::string> optional_string_arg(const nlohmann::json& arguments, std::string_view name) {
  if (!arguments.is_object()) return std::nullopt;
  auto found = arguments.find(name);
  // The type is tested before get, which would throw for a number or null.
  if (found == arguments.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

Result<std::string> required_string_arg(const nlohmann::json& arguments, std::string_view name) {
  auto text = optional_string_arg(arguments, name);
  if (!text) return fail(missing_argument_text(name));
  return std::move(*text);
}

}  // namespace korvane::mcp
