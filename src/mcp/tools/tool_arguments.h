// Reading a tool call's arguments: required and optional texts and integers by
// their exact key. A value of another JSON type counts as absent, and so does
// every key when the arguments are not an object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace korvane::mcp {

// The text as given (no trimming, the empty text included), else
// "Missing required argument: {name}".
Result<std::string> required_string_arg(const nlohmann::json& arguments, std::string_view name);

// A signed 64-bit integer from a JSON integer or a decimal text (trimmed, one
// optional sign), else "Missing or invalid integer argument: {name}".
Result<std::int64_t> required_integer_arg(const nlohmann::json& arguments, std::string_view name);

// The text when the value is a JSON string; none otherwise.
std::optional<std::string> optional_string_arg(const nlohmann::json& arguments, std::string_view name);

// The integer by the same rules as required_integer_arg; none when it is
// absent or cannot be read.
std::optional<std::int64_t> optional_integer_arg(const nlohmann::json& arguments, std::string_view name);

// The value of the key, or null when the arguments are not an object or lack it.
const nlohmann::json* find_argument(const nlohmann::json& arguments, std::string_view name);

}  // namespace korvane::mcp
