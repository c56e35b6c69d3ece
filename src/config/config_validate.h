// The value sets a configuration write enforces; reading never checks them.
#pragma once

#include "base/result.h"
#include "config/config_records.h"

namespace korvane::config {

// Success, or the message of the first failed check; unset sections are not checked.
Result<void> validate_config(const KorvaneConfig& config);

}  // namespace korvane::config
