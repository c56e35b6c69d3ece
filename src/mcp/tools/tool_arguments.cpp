// Integers come as JSON numbers or as decimal texts, since agents write both;
// fractions, exponents and anything outside 64 bits are refused.
#include "mcp/tools/tool_arguments.h"

#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

namespace korvane::mcp {
namespace {

// Turns loosely typed JSON arguments into texts and 64-bit integers. The lookups share
// find_argument, and the required readers wrap the optional ones, adding only the error text, so
// both kinds accept the same values. Integers then split by JSON type: numbers are range-checked
// directly, while strings go through a stricter text parser.
bool is_ascii_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<std::int64_t> integer_from_text(std::string_view text) {
  text = trim_white_space(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Tested after one sign is removed, so "-", "+-5" and "1.5" all stop here. The plus sign is not
  // put back below, since from_chars does not accept one.
  if (!is_ascii_digits(text)) return std::nullopt;
  // Negative numbers are read with their sign so that -2^63 still fits.
  std::string digits = negative ? "-" + std::string(text) : std::string(text);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Overflow shows up in the error code: "9223372036854775808" is refused, while the same digits
  // after a minus sign fit.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> integer_from_value(const nlohmann::json& value) {
  // Must precede the signed branch, because is_number_integer is also true for unsigned values and
  // the range check would be skipped.
  if (value.is_number_unsigned()) {
    const auto unsigned_value = value.get<std::uint64_t>();
    if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(unsigned_value);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_string()) return integer_from_text(value.get_ref<const std::string&>());
  return std::nullopt;
}

}  // namespace

const nlohmann::json* find_argument(const nlohmann::json& arguments, std::string_view name) {
  if (!arguments.is_object()) return nullptr;
  auto found = arguments.find(name);
  // Points into the caller's JSON, so it is valid only while that object lives unchanged.
  return found == arguments.end() ? nullptr : &*found;
}

Result<std::string> required_string_arg(const nlohmann::json& arguments, std::string_view name) {
  if (auto text = optional_string_arg(arguments, name)) return std::move(*text);
  return fail("Missing required argument: " + std::string(name));
}

Result<std::int64_t> required_integer_arg(const nlohmann::json& arguments, std::string_view name) {
  if (auto value = optional_integer_arg(arguments, name)) return *value;
  return fail("Missing or invalid integer argument: " + std::string(name));
}

std::optional<std::string> optional_string_arg(const nlohmann::json& arguments, std::string_view name) {
  const nlohmann::json* value = find_argument(arguments, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::int64_t> optional_integer_arg(const nlohmann::json& arguments, std::string_view name) {
  const nlohmann::json* value = find_argument(arguments, name);
  if (value == nullptr) return std::nullopt;
  return integer_from_value(*value);
}

}  // namespace korvane::mcp
