// The registry of review runs in flight (AppState::active_review_runs) and the
// stopping of review agents' sessions.
#pragma once

#include <string_view>

#include "store/state/state.h"

namespace korvane::review_agents {

// Takes the lens out of the run's entry, and the entry out when it is left
// empty. A poisoned registry lock does nothing.
void unregister_review_session(state::AppState& state, std::string_view review_id, std::string_view lens);

// Stops the session when the terminal manager still holds it; one that is gone
// already is no error. `label` names it in the warning: "{lens} leg" or "summariser".
void reap_review_session(state::AppState& state, std::string_view session_id, std::string_view label);

}  // namespace korvane::review_agents
