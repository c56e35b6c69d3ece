// Registering an agent conversation's owner for the context gauge.
#include "agents/sessions/context_session.h"

#include <filesystem>
#include <string>
#include <map>
#include <system_error>

#include "store/state/state.h"

namespace korvane::agent_sessions {

std::string normalize_context_cwd(std::string_view cwd) {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(std::filesystem::path(cwd), error);
  return error || cwd.empty() ? std::string(cwd) : real.string();
}

void register_context_session(state::AppState& state, std::string_view claude_session_uuid, std::string_view owner_kind,
                              std::string_view owner_id, std::string_view stage, std::string_view cwd) {
  const context_gauge::ContextOwner owner{std::string(owner_kind), std::string(owner_id), std::string(stage)};
  // The owner's earlier conversations go, as the page's gauge lets go of them: without this
  // every agent ever started kept its entry in both maps for the program's life.
  if (auto sessions = state.context_sessions.lock(); !sessions.poisoned()) {
    std::erase_if(*sessions,
                  [&](const auto& entry) { return entry.second == owner && entry.first != claude_session_uuid; });
    (*sessions)[std::string(claude_session_uuid)] = owner;
  }
  if (auto readings = state.context_readings.lock(); !readings.poisoned())
    std::erase_if(*readings, [&](const auto& entry) {
      const auto& reading = entry.second;
      return entry.first != claude_session_uuid &&
             context_gauge::ContextOwner{reading.owner_kind, reading.owner_id, reading.stage} == owner;
    });
  if (cwd.empty()) return;
  const std::string key = normalize_context_cwd(cwd);
  if (auto by_cwd = state.context_sessions_by_cwd.lock(); !by_cwd.poisoned()) (*by_cwd)[key] = owner;
}

}  // namespace korvane::agent_sessions
