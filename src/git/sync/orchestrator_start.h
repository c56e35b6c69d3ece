// Starting, replacing and ending the project's sync orchestrator.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/shell.h"
#include "git/sync/orchestrator_loop.h"

namespace korvane::state {
class AppState;
}

namespace korvane::sync {

// Starts a new orchestrator for the project and installs its handle, sending
// Shutdown to the one that ran before (which works off its queue, flushes and
// ends). Returns at once; failures are only logged. The configuration's
// auto-push and offline-override keys are read here. `adjust` lets tests
// shorten the loop's waits.
void ensure_sync_orchestrator(state::AppState& state, const std::filesystem::path& root,
                              const platform::AppHandlePtr& app, std::optional<std::string> base_branch,
                              const std::function<void(SyncOrchestratorConfig&)>& adjust = {});

// Sends Shutdown (a closed channel is ignored) and drops the handle; used when
// a project is left.
void shutdown_sync_orchestrator(state::AppState& state);

// Stores the auto-push flag into the running orchestrator's handle, if any.
void store_auto_push_enabled(state::AppState& state, bool enabled);

}  // namespace korvane::sync
