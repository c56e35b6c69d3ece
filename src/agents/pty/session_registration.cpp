// Registering a freshly spawned session.
#include "agents/pty/session_registration.h"

#include <utility>

namespace korvane::pty {

// Inserts first and reads the state afterwards: checked beforehand, a program ending between the
// two steps would leave its ended session registered.
Result<void> insert_spawned_session(PtyManager& manager, std::shared_ptr<PtySession> session) {
  KORVANE_TRY(manager.insert_session_with_limit(session));
  if (session->state() != SessionState::live) manager.remove_if_held(session);
  return {};
}

}  // namespace korvane::pty
