// This installation's device id, kept in the file `device-id` of the per-user folder.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace korvane {

// The id in `<folder>/device-id` (surrounding white space ignored) when it is
// 26 ASCII letters and digits; otherwise a new ULID written there (mode 0600).
// Fails only when the file can be neither read nor written.
Result<std::string> load_or_create_device_id(const std::filesystem::path& folder);

}  // namespace korvane
