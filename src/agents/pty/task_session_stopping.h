// The terminal code's way of stopping a task's sessions, which the manager
// hands to the application state (store/pty_manager/task_session_stopping.h).
#pragma once

#include "store/pty_manager/task_session_stopping.h"

namespace korvane::pty {

// The one instance, for the manager to keep from its first session on.
const TaskSessionStopping& task_session_stopping();

}  // namespace korvane::pty
