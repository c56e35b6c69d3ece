// The value sets a configuration write enforces; reading never checks them.
#pragma once

#include "base/result.h"
#include "store/config/config_records.h"

namespace korvane::config {

// Success, or the message of the first failed check; unset sections are not checked.
Result<void> validate_config(const KorvaneConfig& config);

// "merge" or "pull_request", else "Invalid defaults.completion_mode: \"<mode>\". Must
// be \"merge\" or \"pull_request\"".
Result<void> validate_completion_mode(const std::string& mode);

}  // namespace korvane::config
