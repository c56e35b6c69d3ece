// Which built-in permission tiers the project grants agents. The file arrives from other
// builders, so a file that cannot be read or parsed grants nothing rather than everything.
#pragma once

#include <filesystem>

#include "store/config/config_records.h"

namespace korvane::config {

struct PermissionTiers {
  bool tier1_read_inspections = false;
  bool tier2_scoped_filesystem = false;
  bool tier3_workflow_writes = false;
  bool operator==(const PermissionTiers&) const = default;
};

// All tiers on when config.yaml or its permissions section is missing; the section's
// switches when present; none (and a warning logged) when the file is unreadable or
// does not parse.
PermissionTiers configured_permission_tiers(const std::filesystem::path& korvane_dir);

}  // namespace korvane::config
