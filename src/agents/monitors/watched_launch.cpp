// Spawn, register, watch; kill on any failure after the spawn.
#include "agents/monitors/watched_launch.h"

#include <memory>
#include <optional>
#include <utility>

#include "agents/pty/agent_spawn.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/session_registration.h"
#include "store/state/pty_lock_error.h"

namespace korvane::agent_monitors {
namespace {

// Runs with the manager locked from the check to the end of the insert. When the lock is poisoned
// the guard is given up to build the message, and the kill after it needs only the session, which
// was never inserted.
Result<void> register_or_kill(state::AppState& state, const std::shared_ptr<pty::PtySession>& session) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) {
    std::string error = state::agent_pty_manager_lock_error(std::move(manager));
    pty::kill_session_now(*session);
    return fail(std::move(error));
  }
  // At the limit the manager kills the session's tree itself.
  return pty::insert_spawned_session(*manager, session);
}

// Undoes a registration that succeeded. The inner block lets go of the manager before the kill, so
// nobody waits for the lock while processes end; a poisoned manager skips the removal but not the
// kill.
void unregister_and_kill(state::AppState& state, const std::shared_ptr<pty::PtySession>& session) {
  {
    auto manager = state.pty_manager.lock();
    if (!manager.poisoned()) manager->remove_if_held(session);
  }
  pty::kill_session_now(*session);
}

}  // namespace

Result<std::string> launch_watched_agent(const platform::AppHandlePtr& app, state::AppState& state,
                                         const pty::StageSpawnParams& params, const AfterRegistration& after,
                                         const RegistrationFailed& unregistered) {
  // Starts a fresh conversation as the first try: no resume id, zero retries so far. A spawn error
  // returns here and neither callback runs.
  auto session = KORVANE_TRY(pty::spawn_stage_pty(app, params, std::nullopt, 0));
  const std::string session_id = session->session_id();
  if (auto registered = register_or_kill(state, session); !registered) {
    // The callback defaults to an empty std::function, and calling that would throw.
    if (unregistered) unregistered(session_id, registered.error());
    return fail(registered.error());
  }
  // The manager's lock is already released here, so the callback may take it.
  if (auto watched = after(session_id); !watched) {
    unregister_and_kill(state, session);
    return fail(watched.error());
  }
  return session_id;
}

}  // namespace korvane::agent_monitors
