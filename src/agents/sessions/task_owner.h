// The owner stamp of a new task: this desktop's device id and, when the cached
// builder identity can be read, who the builder is.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvane::records {
struct StateJson;
}

namespace korvane::agent_sessions {

// Leaves a state that already has `ownerDeviceId` alone. Otherwise sets it to the
// local device id (nothing at all when there is none) and `ownerBuilder` from the
// identity file (absent when the file is missing or malformed). Never fails.
void stamp_task_owner(records::StateJson& state);

// The same with the device id and identity file given, for callers that know them.
void stamp_task_owner_with(records::StateJson& state, const std::optional<std::string>& device_id,
                           const std::optional<std::filesystem::path>& identity_file);

}  // namespace korvane::agent_sessions
