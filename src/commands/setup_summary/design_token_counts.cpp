// Counting the token groups of design-tokens.json that the setup dialog shows.
#include <nlohmann/json.hpp>

#include "base/codec/json_parse.h"
#include "commands/setup_summary/setup_summary.h"

namespace korvane::commands {
namespace {

// The members of `key` when its value is an object; anything else counts nothing.
std::uint32_t members(const nlohmann::json& parent, std::string_view key) {
  // A parent that is no object counts zero, including the null node member() hands back for an
  // absent key, so nested lookups need no checks of their own.
  if (!parent.is_object()) return 0;
  const auto found = parent.find(key);
  if (found == parent.end() || !found->is_object()) return 0;
  return static_cast<std::uint32_t>(found->size());
}

// Returns a reference into parent, or to one shared null value when the key is absent, so parent
// must outlive the result. The shared value is static because a local one would leave the
// reference dangling.
const nlohmann::json& member(const nlohmann::json& parent, std::string_view key) {
  static const nlohmann::json kNone;
  if (!parent.is_object()) return kNone;
  const auto found = parent.find(key);
  return found == parent.end() ? kNone : *found;
}

}  // namespace

SetupTokenCounts count_design_tokens(std::string_view tokens_json) {
  const auto parsed = codec::parse_json(tokens_json);
  if (!parsed) return {};
  const nlohmann::json& root = *parsed;
  SetupTokenCounts counts;
  counts.colors = members(root, "colors");
  const nlohmann::json& typography = member(root, "typography");
  // Five font sizes and three weights give 8; a missing group adds 0.
  counts.typography = members(typography, "fontSizes") + members(typography, "fontWeights");
  counts.spacing = members(root, "spacing");
  // The total also takes in groups that have no field of their own, so it can exceed colors +
  // typography + spacing.
  counts.total = counts.colors + counts.typography + counts.spacing + members(root, "shadows") +
                 members(member(root, "borders"), "radii") + members(root, "transitions") + members(root, "layout") +
                 members(root, "breakpoints");
  return counts;
}

}  // namespace korvane::commands
