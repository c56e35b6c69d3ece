// Laying a page's changes over the stored configuration, key by key.
#include "store/config/config_changes.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace korvane::config {
namespace {

// A member missing from one side reads as null, as an absent section is written.
const nlohmann::json& member_or_null(const nlohmann::json& object, const std::string& key) {
  static const nlohmann::json null_value;
  const auto found = object.find(key);
  return found == object.end() ? null_value : *found;
}

nlohmann::json changed_over(const nlohmann::json& loaded, const nlohmann::json& edited, const nlohmann::json& current) {
  if (edited == loaded) return current;
  if (!loaded.is_object() || !edited.is_object() || !current.is_object()) return edited;
  nlohmann::json merged = current;
  for (auto member = edited.begin(); member != edited.end(); ++member) {
    const std::string& key = member.key();
    merged[key] = changed_over(member_or_null(loaded, key), *member, member_or_null(current, key));
  }
  for (auto member = loaded.begin(); member != loaded.end(); ++member) {
    if (!edited.contains(member.key())) merged.erase(member.key());  // taken away on the page
  }
  return merged;
}

}  // namespace

Result<KorvaneConfig> apply_changes(const KorvaneConfig& loaded, const KorvaneConfig& edited,
                                    const KorvaneConfig& current) {
  const nlohmann::json merged =
      changed_over(codec::to_value(loaded), codec::to_value(edited), codec::to_value(current));
  auto config = codec::from_value<KorvaneConfig>(merged);
  if (!config) return fail("Failed to apply the settings: " + config.error().message);
  return std::move(*config);
}

}  // namespace korvane::config
