// `start_watcher`: (re)starts both watchers of the open project.
#pragma once

#include "base/result.h"
#include "platform/shell.h"
#include "agents/watcher/watch_services.h"

namespace korvane::state {
class AppState;
}

namespace korvane::watcher {

// Stops the project watcher, starts the context watcher (best effort: its
// failures are "Warning: …" lines on standard error) and the project watcher,
// and stores both in the state. Errors: the open-project and watcher lock
// errors of the state and the project watcher's creation errors.
Result<void> start_watcher(const platform::AppHandlePtr& app, state::AppState& state,
                           const WatchServices& services = {});

}  // namespace korvane::watcher
