// The process-wide cells behind the device id and the two set-once paths.
#include "platform/process_values/process_values.h"

#include "platform/process_values/device_id.h"
#include "base/logging/set_once_cell.h"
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

SetOnceCell<std::filesystem::path>& statusline_cell() {
  static SetOnceCell<std::filesystem::path> cell;
  return cell;
}

SetOnceCell<std::filesystem::path>& context_drop_cell() {
  static SetOnceCell<std::filesystem::path> cell;
  return cell;
}

}  // namespace

std::optional<std::string> local_device_id() {
  // Concurrent first callers wait for the first one; nobody retries.
  static const std::optional<std::string> id = compute_local_device_id();
  return id;
}

bool set_installed_statusline_path(std::filesystem::path path) { return statusline_cell().set(std::move(path)); }

std::optional<std::filesystem::path> installed_statusline_path() { return statusline_cell().get(); }

bool set_resolved_context_drop_dir(std::filesystem::path path) { return context_drop_cell().set(std::move(path)); }

std::optional<std::filesystem::path> resolved_context_drop_dir() { return context_drop_cell().get(); }

}  // namespace korvane
