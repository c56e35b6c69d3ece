// abort_stage: the stop of one session under the terminal manager's lock.
#include "commands/tasks/sessions/abort_stage.h"

#include <string>

#include "agents/pty/session_lookup.h"
#include "store/state/pty_lock_error.h"
#include "store/state/state.h"
#include "services/telemetry/telemetry.h"

namespace korvane::commands::tasks {

Result<void> abort_stage(state::AppState& state, std::string_view session_id) {
  telemetry::add_breadcrumb("pty", "abort_stage: " + std::string(session_id));
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  pty::kill_session_by_id(*manager, session_id);
  return {};
}

}  // namespace korvane::commands::tasks
