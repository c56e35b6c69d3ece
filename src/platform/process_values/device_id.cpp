// Reading, checking and creating the device-id file.
#include "platform/process_values/device_id.h"

#include <algorithm>
#include <mutex>

#include "base/atomic_file.h"
#include "base/ids.h"
#include "base/read_text_file.h"
#include "base/utf8.h"
#include "base/logging/log.h"
#include "platform/dirs.h"

namespace korvane {

namespace {

constexpr std::string_view kTarget = "korvane_lib::telemetry";
// Larger files are not a device id; reading stops past it.
constexpr std::size_t kReadLimit = 4096;

bool is_device_id(std::string_view text) {
  return text.size() == 26 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

// The program's own file, so a link is followed; an oversize file reads as no id.
Result<std::string> read_head(const std::filesystem::path& path) {
  auto text = read_regular_file(path, {.max_bytes = kReadLimit, .links = FileLinks::followed});
  if (text) return std::move(*text);
  if (text.error().kind == FileReadFailure::Kind::too_large) return std::string();
  return fail(std::move(text.error().cause));
}

}  // namespace

Result<std::string> load_or_create_device_id(const std::filesystem::path& folder) {
  // Two first callers in one process must not mint two ids.
  static std::mutex mutex;
  std::lock_guard lock(mutex);

  auto path = folder / "device-id";
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    auto text = read_head(path);
    if (!text) {
      logging::log_warn(kTarget, "Failed to read device-id, regenerating", {{"error", text.error()}});
    } else {
      std::string_view trimmed = is_valid_utf8(*text) ? trim_white_space(*text) : std::string_view();
      if (is_device_id(trimmed)) return std::string(trimmed);
      logging::log_warn(kTarget, "Corrupted device-id file, regenerating");
    }
  }

  // A failure shows in the write below.
  (void)platform::ensure_private_user_folder(folder);
  std::string id = new_ulid();
  auto written = write_file_atomic(path, id, kPrivateFileMode);
  if (!written) {
    logging::log_warn(kTarget, "Failed to write device-id", {{"error", written.error()}});
    return fail(written.error());
  }
  return id;
}

}  // namespace korvane
