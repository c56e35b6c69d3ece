// Member readers for JSON written by other programs.
#include "base/codec/json_members.h"

#include <cstdint>

namespace korvane::codec {

// Both readers check that the value is an object, look the key up and then test the member's type,
// with an empty optional for each mismatch; the text is returned as a copy.
std::optional<std::string> member_text(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::int64_t> member_int64(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  // Tested first because is_number_integer also holds for unsigned values. 9223372036854775808 is
  // one past INT64_MAX and gives none, where a plain cast would turn it negative.
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (found->is_number_integer()) return found->get<std::int64_t>();
  return std::nullopt;
}

}  // namespace korvane::codec
