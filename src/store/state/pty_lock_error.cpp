// Shared text of a poisoned terminal-manager lock.
#include "store/state/pty_lock_error.h"

#include "store/state/poisonable_mutex.h"

namespace korvane::state {

std::string agent_pty_manager_lock_error(Guarded<pty::PtyManager>::Guard poisoned) {
  poisoned.unlock();
  return poisoned_lock_error("Failed to lock PTY manager: ");
}

}  // namespace korvane::state
