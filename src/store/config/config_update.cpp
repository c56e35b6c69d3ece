// config.yaml changed under its keyed lock.
#include "store/config/config_update.h"

#include <utility>

#include "store/config/config_file.h"

namespace korvane::config {

// Changes config.yaml as one locked step: take the lock, read, apply the caller's change, write.
Result<state::KeyedFileLock> lock_config_file(const std::filesystem::path& korvane_dir) {
  return state::lock_guarded_path(korvane_dir / kConfigFileName);
}

Result<KorvaneConfig> update_config_file(const std::filesystem::path& korvane_dir,
                                         const std::function<Result<void>(KorvaneConfig&)>& change) {
  // Held until the return; released earlier, another writer's save could land between the read and
  // the write and be lost.
  const auto held = KORVANE_TRY(lock_config_file(korvane_dir));
  KorvaneConfig config;
  if (auto file = read_config_file(korvane_dir)) {
    config = std::move(file->korvane);
  } else if (file.error() == "config.yaml not found") {
    config = default_config();
  } else {
    // Returning before `change` runs keeps defaults from overwriting an unreadable file.
    return fail(std::move(file).error());
  }
  KORVANE_TRY(change(config));
  KORVANE_TRY(write_config_file(korvane_dir, config));
  return config;
}

}  // namespace korvane::config
