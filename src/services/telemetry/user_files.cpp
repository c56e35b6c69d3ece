// Reading and rewriting the analytics client's per-user files.
#include "services/telemetry/user_files.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "base/atomic_file.h"
#include "base/ids.h"
#include "base/io_error.h"
#include "base/read_text_file.h"
#include "base/utf8.h"
#include "base/codec/json_emit.h"
#include "base/codec/json_parse.h"
#include "base/logging/log.h"
#include "store/state/keyed_file_lock.h"
#include "services/telemetry/telemetry_target.h"

namespace korvane::telemetry {
namespace {

namespace fs = std::filesystem;

// Keeps the analytics client's per-user files: the device id, the feature flags and the unsent
// events. The functions that change a file ask for its keyed lock first and hold it to their end,
// so a read and the write that depends on it form one step; load_feature_flags takes no lock and
// relies on rewrites being atomic. A file that does not read or parse gives a usable default, not
// an error. This check looks at the path entry itself, so a dangling link counts as present, as
// does a path whose status cannot be read.
bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// The keyed lock of a file; without it (no lock can be had) the work goes on as
// it would in a single process.
std::optional<state::KeyedFileLock> lock_user_file(const fs::path& path) {
  auto held = state::lock_guarded_path(path);
  if (!held) {
    logging::log_debug(kTelemetryTarget, "analytics file not locked", {{"error", held.error()}});
    return std::nullopt;
  }
  return std::move(*held);
}

Result<std::string> read_user_file(const fs::path& path) {
  // Links are followed here, unlike in file_exists, so a dangling link is found present and then
  // fails to read.
  return read_text_file(path, {.max_bytes = file_limits::document, .links = FileLinks::followed});
}

Result<void> rewrite_user_file(const fs::path& path, std::string_view content) {
  auto written = try_write_file_atomic(path, content, kPrivateFileMode);
  if (!written) return fail(file_failure_cause(written.error()));
  return {};
}

}  // namespace

bool is_valid_device_id(std::string_view text) {
  // Looser than a ULID, whose alphabet leaves out I, L, O and U: any 26 ASCII letters and digits
  // pass.
  return text.size() == 26 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

std::string load_or_create_device_id(const fs::path& folder) {
  const fs::path path = folder / kDeviceIdFileName;
  // Covers the check and the write together. When two processes start on an empty folder, the
  // second waits and then finds the id the first one wrote, so both use the same one.
  auto lock = lock_user_file(path);
  if (file_exists(path)) {
    auto text = read_user_file(path);
    if (!text) {
      logging::log_warn(kTelemetryTarget, "Failed to read device-id, regenerating", {{"error", text.error()}});
    } else {
      // Trimmed so that a trailing newline does not cost the user the id. The view points into the
      // text read above, which is why the return makes a string of its own.
      const std::string_view id = trim_white_space(*text);
      if (is_valid_device_id(id)) return std::string(id);
      logging::log_warn(kTelemetryTarget, "Corrupted device-id file, regenerating");
    }
  }
  // Reached when the file is missing, unreadable or malformed. If the write below fails, the new
  // id serves this run only.
  std::string id = new_ulid();
  if (auto written = rewrite_user_file(path, id); !written) {
    logging::log_warn(kTelemetryTarget, "Failed to write device-id", {{"error", written.error()}});
  }
  return id;
}

nlohmann::json load_feature_flags(const fs::path& folder) {
  const fs::path path = folder / kFeatureFlagsFileName;
  if (!file_exists(path)) return nlohmann::json::object();
  auto text = read_user_file(path);
  if (!text) {
    logging::log_warn(kTelemetryTarget, "Failed to read feature-flags.json", {{"error", text.error()}});
    return nlohmann::json::object();
  }
  auto flags = parse_json(*text);
  if (!flags || !flags->is_object()) {
    logging::log_warn(kTelemetryTarget, "Corrupted feature-flags.json, starting fresh",
                      {{"error", flags ? std::string("not a JSON object") : flags.error().text()}});
    return nlohmann::json::object();
  }
  return std::move(*flags);
}

Result<void> store_feature_flags(const fs::path& folder, const nlohmann::json& flags) {
  const fs::path path = folder / kFeatureFlagsFileName;
  auto lock = lock_user_file(path);
  return rewrite_user_file(path, to_compact_json(flags));
}

LoadedEventQueue take_event_queue_file(const fs::path& folder) {
  const fs::path path = folder / kEventQueueFileName;
  LoadedEventQueue loaded;
  auto lock = lock_user_file(path);
  if (!file_exists(path)) return loaded;
  auto text = read_user_file(path);
  if (!text) {
    logging::log_warn(kTelemetryTarget, "Failed to read telemetry-queue.json", {{"error", text.error()}});
    // Set here because the function returns before the removal below, which leaves the file in
    // place.
    loaded.file_left = true;
    return loaded;
  }
  auto events = parse_posthog_event_queue(*text);
  if (events) {
    loaded.events = std::move(*events);
  } else {
    logging::log_warn(kTelemetryTarget, "Corrupted telemetry-queue.json, starting fresh",
                      {{"error", events.error().text()}});
  }
  std::error_code ec;
  // Removed while the lock is held and once the events are in memory, so a later run does not take
  // them in again. The check that follows, not the error code, decides file_left.
  fs::remove(path, ec);
  loaded.file_left = file_exists(path);
  return loaded;
}

void store_event_queue_file(const fs::path& folder, const std::vector<PostHogEvent>& events, bool keep_stored) {
  const fs::path path = folder / kEventQueueFileName;
  auto lock = lock_user_file(path);
  std::vector<PostHogEvent> all;
  // Another korvane process that ended meanwhile left its own unsent events.
  if (keep_stored && file_exists(path)) {
    if (auto text = read_user_file(path)) {
      if (auto stored = parse_posthog_event_queue(*text)) all = std::move(*stored);
    }
  }
  // Stored events go first and this run's after them, so the trim below drops from the stored ones
  // before it touches the new ones.
  all.insert(all.end(), events.begin(), events.end());
  // With 700 stored and 500 new events the total is 1200, and the first 200 stored ones are
  // erased. The size test is needed, as with fewer events than the bound the end iterator would be
  // moved back past the beginning.
  if (all.size() > kEventQueueBound) all.erase(all.begin(), all.end() - kEventQueueBound);
  // Deletes the file instead of writing an empty array, so the next start finds nothing to take
  // in.
  if (all.empty()) {
    std::error_code ignored;
    fs::remove(path, ignored);
    return;
  }
  if (auto written = rewrite_user_file(path, serialize_posthog_event_batch(all)); !written) {
    logging::log_warn(kTelemetryTarget, "Failed to persist telemetry queue", {{"error", written.error()}});
  }
}

}  // namespace korvane::telemetry
