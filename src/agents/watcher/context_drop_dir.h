// The context drop folder: where the status-line helper leaves its readings.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace korvane::watcher {

// `<app data>/context`, created when missing. Errors: "Failed to resolve app
// data directory: …", "Failed to create context drop directory: …".
Result<std::filesystem::path> context_drop_dir();

}  // namespace korvane::watcher
