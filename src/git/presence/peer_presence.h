// The presence record each running instance writes into .korvane/sessions/,
// with its file form (pretty) and its event form (compact).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/task_state/enumerated_values.h"

namespace korvane::presence {

struct PeerBuilder {
  std::string source;  // "github", "git-config" or "device-id"
  std::optional<std::string> login;
  std::string display_name;
  std::optional<std::string> avatar_url;
  bool operator==(const PeerBuilder&) const = default;
};

struct ActiveTask {
  std::string task_id;
  std::optional<std::string> stage;
  records::ActivityStatus status = records::ActivityStatus::running;
  bool operator==(const ActiveTask&) const = default;
};

struct PeerPresence {
  std::string session_id;
  PeerBuilder builder;
  std::vector<std::string> open_task_ids;
  std::vector<ActiveTask> active_tasks;
  std::chrono::system_clock::time_point last_heartbeat;
  std::uint32_t pid = 0;
  std::string hostname;
  bool operator==(const PeerPresence&) const = default;
};

// The anonymous builder of an instance without a cached identity.
PeerBuilder local_builder_default();

// The file form: two-space indentation, no trailing line break.
std::string peer_presence_file_text(const PeerPresence& presence);
// Strict: required keys must be there, the optional texts may be missing or null, unknown
// keys are skipped; the reader's message on failure.
Result<PeerPresence> parse_peer_presence(std::string_view text);
// A compact JSON array of the records.
std::string peer_presence_list_json(const std::vector<PeerPresence>& peers);

// An RFC 3339 time ("Z" or a numeric offset, any fraction up to nanoseconds).
std::optional<std::chrono::system_clock::time_point> parse_heartbeat_time(std::string_view text);

}  // namespace korvane::presence
