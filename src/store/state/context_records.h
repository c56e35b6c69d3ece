// The context gauge's records as the application state stores them: who owns
// an agent session, and the session's latest context-window reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvane::context_gauge {

struct ContextOwner {
  std::string owner_kind;  // "stage", "chat", "build" or "utility"
  std::string owner_id;    // the task, chat, build or utility job
  std::string stage;       // the stage label the session was spawned under
  bool operator==(const ContextOwner&) const = default;
};

struct ContextReading {
  std::string claude_session_uuid;
  std::string owner_kind;
  std::string owner_id;
  std::string stage;
  std::optional<double> used_percent;
  std::optional<double> remaining_percent;
  std::optional<std::uint64_t> context_window_size;
  std::optional<std::uint64_t> used_tokens;
  bool is_null = true;
  std::string received_at;
};

}  // namespace korvane::context_gauge
