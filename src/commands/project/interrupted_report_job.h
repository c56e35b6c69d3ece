// The interrupted-stages report of an opened project, run after the opening
// has answered as one of its jobs (commands/project/opening_jobs.h), so that it
// never writes into a project that is no longer open nor runs past the exit.
#pragma once

#include <memory>

#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::project {

// Ends the state's running report first. Runs the report here when no thread
// can be made for it; nothing once the state is closed for the exit.
void start_interrupted_report(const platform::AppHandlePtr& app, const std::shared_ptr<state::AppState>& state);

}  // namespace korvane::commands::project
