// Fractions and values past 64 bits read as missing; negatives and values past
// 32 bits as invalid, so the agent learns which of the two it got wrong.
#include "mcp/content/total_phases_arg.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "mcp/tools/tool_arguments.h"

namespace korvane::mcp {
namespace {

constexpr std::string_view kMissing =
    "Missing required argument `total_phases`: pass the number of `### Phase N:` subsections under `## "
    "Implementation Phases` (0 for a phase-less intent check). It is no longer inferred from the scope markdown.";
constexpr std::string_view kInvalid =
    "Invalid `total_phases`: must be a non-negative integer equal to the number of `### Phase N:` subsections "
    "under `## Implementation Phases` (0 for a phase-less intent check).";

}  // namespace

Result<std::uint32_t> parse_total_phases_arg(const nlohmann::json& arguments) {
  const nlohmann::json* value = find_argument(arguments, "total_phases");
  if (!value || !(value->is_number() || value->is_string())) return fail(std::string(kMissing));
  if (value->is_number_float()) return fail(std::string(kMissing));
  // Integers and decimal texts read as the integer readers read them; past 64 bits is none.
  const auto number = optional_integer_arg(arguments, "total_phases");
  if (!number) return fail(std::string(kMissing));
  if (*number < 0 || *number > std::numeric_limits<std::uint32_t>::max()) return fail(std::string(kInvalid));
  return static_cast<std::uint32_t>(*number);
}

}  // namespace korvane::mcp
