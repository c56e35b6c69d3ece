// The error of a poisoned terminal-manager lock, given up before it is reported.
#pragma once

#include <string>

#include "store/pty_manager/pty_manager.h"
#include "store/state/guarded.h"

namespace korvane::state {

// Releases the poisoned guard, so the caller returns its error without holding
// the terminal manager, and gives "Failed to lock PTY manager: <poison text>".
std::string agent_pty_manager_lock_error(Guarded<pty::PtyManager>::Guard poisoned);

}  // namespace korvane::state
