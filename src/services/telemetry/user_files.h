// The analytics client's files in the per-user folder: device-id,
// feature-flags.json and telemetry-queue.json. Each rewrite is whole, through
// the atomic writer, under the keyed lock of the file, so a second korvane
// process never reads one half written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "services/telemetry/posthog_event.h"

namespace korvane::telemetry {

inline constexpr std::string_view kDeviceIdFileName = "device-id";
inline constexpr std::string_view kFeatureFlagsFileName = "feature-flags.json";
inline constexpr std::string_view kEventQueueFileName = "telemetry-queue.json";

// The most events the queue (and so its file) holds.
inline constexpr std::size_t kEventQueueBound = 1000;

// 26 ASCII letters (either case) and digits.
bool is_valid_device_id(std::string_view text);

// The id in `<folder>/device-id`, or a new ULID written there when the file is
// missing, unreadable or not an id. Never fails: a failed write is a warning
// and the new id is returned all the same.
std::string load_or_create_device_id(const std::filesystem::path& folder);

// The flags object of `<folder>/feature-flags.json`; an empty object when the
// file is missing, unreadable or not one object (the last two with a warning).
nlohmann::json load_feature_flags(const std::filesystem::path& folder);

// Writes the flags compactly; the caller ignores a failure.
Result<void> store_feature_flags(const std::filesystem::path& folder, const nlohmann::json& flags);

struct LoadedEventQueue {
  std::vector<PostHogEvent> events;
  // The file is still there (unreadable, or it could not be deleted): its
  // events must not be taken in again at exit.
  bool file_left = false;
};

// Takes the events a previous run left unsent and deletes the file; a file
// that does not read is deleted after a warning, one that cannot be read stays.
LoadedEventQueue take_event_queue_file(const std::filesystem::path& folder);

// Stores the unsent events at exit. Events another korvane process stored
// there meanwhile are kept in front of them (unless `keep_stored` is false);
// the newest kEventQueueBound of all are written, and with none the file is
// deleted. A failed write is the warning "Failed to persist telemetry queue".
void store_event_queue_file(const std::filesystem::path& folder, const std::vector<PostHogEvent>& events,
                            bool keep_stored);

}  // namespace korvane::telemetry
