// Reaching sessions of the terminal manager by task and by id. The caller
// holds the manager's lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pty/pty_manager.h"

namespace korvane::pty {

// The id of a live session of the task whose stage tag is "run"; none without one.
std::optional<std::string> find_run_session_of_task(const PtyManager& manager,
                                                    std::string_view task_id);

// Stops the session with that id once (stop_session); an unknown id, or a
// session already stopped, is left alone. Never fails, never waits.
void kill_session_by_id(PtyManager& manager, std::string_view session_id);

}  // namespace korvane::pty
