// Read-modify-writes of config.yaml under the file's keyed lock, so two setters
// (threads, or two korvane processes) never lose each other's change.
#pragma once

#include <filesystem>
#include <functional>

#include "base/result.h"
#include "store/config/config_records.h"
#include "store/state/keyed_file_lock.h"

namespace korvane::config {

// The keyed lock of config.yaml, held around every read-modify-write of it.
Result<state::KeyedFileLock> lock_config_file(const std::filesystem::path& korvane_dir);

// Under the file's lock: the stored document (the default one when the file does
// not exist; one that cannot be read or parsed is left alone and its error
// returned), `change` applied and the result written; answers what was written.
// An error of `change` writes nothing and comes back unchanged.
Result<KorvaneConfig> update_config_file(const std::filesystem::path& korvane_dir,
                                         const std::function<Result<void>(KorvaneConfig&)>& change);

}  // namespace korvane::config
