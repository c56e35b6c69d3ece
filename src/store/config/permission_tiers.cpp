// Permission tiers from config.yaml, failing closed.
#include "store/config/permission_tiers.h"

#include "store/config/config_file.h"
#include "base/logging/log.h"

namespace korvane::config {

// A failed load ends in the all-false struct; a loaded config without a permissions section takes
// PermissionsConfig's own defaults.
PermissionTiers configured_permission_tiers(const std::filesystem::path& korvane_dir) {
  const auto config = load_config(korvane_dir);
  if (!config) {
    logging::log_warn("korvane_config", "config.yaml unusable; granting no permission tiers",
                      {{"error", config.error()}});
    return PermissionTiers{};
  }
  const PermissionsConfig tiers = config->permissions.value_or(PermissionsConfig{});
  // Filled by position: all three are bools, so a swapped order would compile and grant the wrong
  // tier.
  return PermissionTiers{tiers.tier1_read_inspections, tiers.tier2_scoped_filesystem, tiers.tier3_workflow_writes};
}

}  // namespace korvane::config
