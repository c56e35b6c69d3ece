// Registry entries and reaping of review agents.
#include "reviews/agents/review_sessions.h"

#include <string>

#include "agents/monitors/session_watch.h"

namespace korvane::review_agents {

void unregister_review_session(state::AppState& state, std::string_view review_id, std::string_view lens) {
  auto runs = state.active_review_runs.lock();
  if (runs.poisoned()) return;
  auto entry = runs->find(std::string(review_id));
  if (entry == runs->end()) return;
  entry->second.erase(std::string(lens));
  if (entry->second.empty()) runs->erase(entry);
}

void reap_review_session(state::AppState& state, std::string_view session_id, std::string_view label) {
  // The frame's warning reads "Warning: failed to reap {label} review session {id}: …".
  agent_monitors::reap_session(state, session_id, std::string(label) + " review");
}

}  // namespace korvane::review_agents
