// The knowledge refresh that follows a created task.
#pragma once

#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::project_knowledge {

// Would refresh the operational rules, the project profile and the review
// curator on a thread of its own. No extraction exists in this build, so
// there is nothing stale to refresh and it starts nothing.
void spawn_create_task_thread(const platform::AppHandlePtr& app, state::AppState& state);

}  // namespace korvane::project_knowledge
