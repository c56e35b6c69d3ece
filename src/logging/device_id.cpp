// Reading, checking and creating the device-id file.
#include "logging/device_id.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/atomic_file.h"
#include "base/ids.h"
#include "base/utf8.h"
#include "logging/log.h"
#include "platform/dirs.h"

namespace korvane {

namespace {

// Gives back the id stored in the folder's device-id file, or mints and stores a new one when that
// file is missing, unreadable or malformed. A bounded read is followed by UTF-8 and shape checks
// and an early return; a failure on that path falls through to the creation at the end. Only a
// failed write reaches the caller as an error, so a fresh id is returned only once it is on disk.
constexpr std::string_view kTarget = "korvane_lib::telemetry";
// Larger files are not a device id; reading stops there.
constexpr std::size_t kReadLimit = 4096;

// Only the shape is checked: 26 ASCII letters or digits of either case, 26 being the length of a
// ULID.
bool is_device_id(std::string_view text) {
  return text.size() == 26 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

Result<std::string> read_head(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::error_code(errno, std::generic_category()).message());
  std::string text(kReadLimit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the limit sets the end-of-file and fail bits, which is normal here, so
  // only bad() counts as an error and gcount() gives the true length.
  if (in.bad()) return fail("read error");
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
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
      logging::log_warn(kTarget, "Failed to read device-id, regenerating",
                        {{"error", text.error()}});
    } else {
      // Invalid UTF-8 becomes an empty view, which fails the length check and so joins the
      // corrupted case.
      std::string_view trimmed =
          is_valid_utf8(*text) ? trim_white_space(*text) : std::string_view();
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
