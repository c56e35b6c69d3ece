// The interrupted-stages report of an opened project, run after the opening
// has answered: one at a time per application state, and ended (asked to stop,
// then joined) before another project is opened and at the quit, so that it
// never writes into a project that is no longer open nor runs past the exit.
#pragma once

#include <memory>

#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::project {

// Ends the state's running report first. Runs the report here when no thread
// can be made for it.
void start_interrupted_report(const platform::AppHandlePtr& app, const std::shared_ptr<state::AppState>& state);

// Asks the state's report to stop and waits for it to have ended; nothing when none runs.
void end_interrupted_report(const state::AppState& state);

}  // namespace korvane::commands::project
