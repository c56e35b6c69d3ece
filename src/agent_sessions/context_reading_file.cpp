// Removing an ended agent's context-gauge file.
#include "agent_sessions/context_reading_file.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "logging/process_values.h"

namespace korvane::agent_sessions {

// Deletes an ended session's JSON file from the context folder. The id becomes part of a file
// name, so an empty one, one with a slash or one with a leading dot is turned away first.
void remove_context_reading_file(std::string_view claude_session_uuid) {
  auto folder = resolved_context_drop_dir();
  if (!folder || claude_session_uuid.empty() || claude_session_uuid.find('/') != std::string_view::npos ||
      claude_session_uuid.starts_with("."))
    return;
  std::error_code ignored;
  std::filesystem::remove(*folder / (std::string(claude_session_uuid) + ".json"), ignored);
}

}  // namespace korvane::agent_sessions
