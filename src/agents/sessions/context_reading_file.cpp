// Removing an ended agent's context-gauge file.
#include "agents/sessions/context_reading_file.h"

#include <string>
#include <system_error>

#include "agents/statusline/context_report.h"

namespace korvane::agent_sessions {

void remove_context_reading_file(const std::filesystem::path& folder, std::string_view claude_session_uuid) {
  if (!statusline::is_valid_session_id(claude_session_uuid)) return;
  std::error_code ignored;
  std::filesystem::remove(folder / (std::string(claude_session_uuid) + ".json"), ignored);
}

}  // namespace korvane::agent_sessions
