// Registering a session that was just spawned. Its reader runs from the spawn
// on, so a program that ends at once may be over before the session is
// registered; the reader then found nothing to take out of the manager, and
// the registration must not keep the ended session.
#pragma once

#include <memory>

#include "base/result.h"
#include "agents/pty/pty_session.h"
#include "store/pty_manager/pty_manager.h"

namespace korvane::pty {

// Under the manager's lock: insert_session_with_limit, then takes the session
// out again when its program has already ended.
Result<void> insert_spawned_session(PtyManager& manager, std::shared_ptr<PtySession> session);

}  // namespace korvane::pty
