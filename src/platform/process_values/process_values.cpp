// The process-wide cell behind the device id.
#include "platform/process_values/process_values.h"

#include "platform/process_values/device_id.h"
#include "platform/dirs.h"

namespace korvane {

namespace {

std::optional<std::string> compute_local_device_id() {
  // Without a home folder there is no device id, even though a fallback
  // per-user folder may exist.
  if (!platform::home_dir()) return std::nullopt;
  auto folder = platform::user_korvane_dir();
  if (!folder) return std::nullopt;
  auto id = load_or_create_device_id(*folder);
  if (!id) return std::nullopt;
  return std::move(*id);
}

}  // namespace

std::optional<std::string> local_device_id() {
  // Concurrent first callers wait for the first one; nobody retries.
  static const std::optional<std::string> id = compute_local_device_id();
  return id;
}

}  // namespace korvane
