// The fixed table of stage roles.
#include "pipeline/stage_prompt/agent_roles.h"

#include <array>
#include <utility>

namespace korvane::stage_prompt {

// Looks the stage up in a small compile-time table by exact comparison, so "Design" finds nothing
// and yields nullopt; the returned view points at a string literal and stays valid after the call.
std::optional<std::string_view> agent_for_stage(std::string_view stage) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kRoles{{
      {"scope", "product-manager"},
      {"design", "designer"},
      {"architecture", "architect"},
      {"implementation", "implementer"},
      {"review", "reviewer"},
      {"release", "release-manager"},
  }};
  for (const auto& [name, role] : kRoles) {
    if (name == stage) return role;
  }
  return std::nullopt;
}

}  // namespace korvane::stage_prompt
