// Reading a tool call's arguments: text arguments by the handlers' shared
// rule (a JSON string counts, anything else is absent; arguments that are not
// an object hold none).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace korvane::mcp {

// The text of `name` (the empty string included, untrimmed), else
// "Missing required argument: {name}".
Result<std::string> required_string_arg(const nlohmann::json& arguments, std::string_view name);

// The text of `name` when it is a JSON string; none otherwise.
std::optional<std::string> optional_string_arg(const nlohmann::json& arguments, std::string_view name);

// "Missing required argument: {name}".
std::string missing_argument_text(std::string_view name);

}  // namespace korvane::mcp
