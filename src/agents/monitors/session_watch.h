// What a monitor asks of the terminal manager: whether its agent's session is
// still live, and stopping ("reaping") a session whose run is already settled.
// The manager's lock is held for the one lookup or removal, never longer.
#pragma once

#include <string>
#include <string_view>

#include "store/state/state.h"

namespace korvane::agent_monitors {

// `unknown` while the manager's lock is poisoned: a monitor treats it as live
// for that poll rather than settling a run it cannot see.
enum class SessionLiveness { live, gone, unknown };

// Live while the manager holds the id and the session has not ended.
SessionLiveness session_liveness(state::AppState& state, std::string_view session_id);

// Takes the session out of the manager and stops its process tree. False when
// the manager did not hold it (or its lock is poisoned: then nothing is done
// and a warning names `label`).
bool reap_session(state::AppState& state, std::string_view session_id, std::string_view label);

}  // namespace korvane::agent_monitors
