// Reading one member of a JSON object that another program wrote: a member of
// another JSON type counts as absent, never as an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvane::codec {

// The member's text; none when `object` is no object or the member is no string.
std::optional<std::string> member_text(const nlohmann::json& object, std::string_view key);

// The member as a signed 64-bit integer; none for any other type or a value
// beyond the range.
std::optional<std::int64_t> member_int64(const nlohmann::json& object, std::string_view key);

}  // namespace korvane::codec
