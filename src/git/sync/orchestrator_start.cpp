// ensure_sync_orchestrator and its siblings.
#include "git/sync/orchestrator_start.h"

#include <system_error>

#include "store/config/config_settings.h"
#include "base/logging/log.h"
#include "git/sync/log_targets.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::sync {
namespace {

// The application's count of write tool calls. The state is held weakly: it
// holds the orchestrator's handle, and must be free to go (and take the handle,
// which ends the loop) without the loop keeping it.
CallsInFlight calls_in_flight_of(state::AppState& state, const platform::AppHandlePtr& app) {
  if (app) {
    // The weak hold is taken only when the shell manages this very state; otherwise the loop would
    // read the count of a different one.
    if (auto managed = std::static_pointer_cast<state::AppState>(app->managed_state()); managed.get() == &state) {
      std::weak_ptr<state::AppState> weak = managed;
      return [weak]() -> std::uint32_t {
        auto held = weak.lock();
        // Once the state is gone the count reads as zero, so a last flush sees no calls under way.
        return held ? held->write_calls_in_flight.load() : 0;
      };
    }
  }
  // A state the shell does not manage (tests) outlives its orchestrator by contract.
  return [&state]() -> std::uint32_t { return state.write_calls_in_flight.load(); };
}

void log_sync_orchestrator_start_failed(const std::filesystem::path& root, bool has_korvane,
                                        const std::optional<std::string>& base, std::string_view reason) {
  logging::log_error(kOrchestratorTarget, "sync orchestrator failed to start",
                     {{"repo", root.string()},
                      {"has_korvane", has_korvane},
                      {"base_branch", base.value_or("<none>")},
                      {"reason", reason}});
}

}  // namespace

void ensure_sync_orchestrator(state::AppState& state, const std::filesystem::path& root,
                              const platform::AppHandlePtr& app, std::optional<std::string> base_branch,
                              const std::function<void(SyncOrchestratorConfig&)>& adjust) {
  const std::filesystem::path project_folder = root / ".korvane";
  std::error_code error;
  // The error_code overload reports a failed lookup as false instead of throwing; the result goes
  // only into the log lines.
  const bool has_korvane = std::filesystem::is_directory(project_folder, error);
  SyncOrchestratorConfig config{.timing = {.local_limits = state.services()->git_time_limits}};
  // One flag is shared by the loop's config and the handle, which is how store_auto_push_enabled
  // reaches a loop already running.
  config.auto_push_enabled = std::make_shared<std::atomic<bool>>(config::configured_auto_push_enabled(project_folder));
  config.offline_override = config::configured_offline_override(project_folder);
  config.clock = state.services()->clock.steady;
  // Runs after the configured values are set and before the loop starts, so the caller's changes
  // win and the loop never sees the earlier ones.
  if (adjust) adjust(config);
  std::shared_ptr<SyncOrchestratorHandle> fresh =
      spawn_sync_orchestrator(root, base_branch, std::move(config), app, calls_in_flight_of(state, app));

  // Declared outside the locked block: if this is the last copy, the old handle's destructor
  // closes its channel after the state's lock is released.
  std::shared_ptr<SyncOrchestratorHandle> previous;
  {
    auto held = state.sync_orchestrator.lock();
    if (held.poisoned()) {
      log_sync_orchestrator_start_failed(root, has_korvane, base_branch,
                                         poisoned_lock_error("sync_orchestrator mutex poisoned: "));
      return;  // the new handle is dropped: its loop ends at its first wait
    }
    previous = std::exchange(*held, fresh);
    // Sent before the old handle is dropped. A channel closed without a Shutdown ends its loop
    // with no flush; with one queued, the loop handles the earlier requests, flushes its pending
    // commits and then ends.
    if (previous) (void)previous->sender().send(Shutdown{});
    logging::log_info(
        kOrchestratorTarget, "sync orchestrator started",
        {{"repo", root.string()}, {"has_korvane", has_korvane}, {"base_branch", base_branch.value_or("<none>")}});
  }
}

void shutdown_sync_orchestrator(state::AppState& state) {
  std::shared_ptr<SyncOrchestratorHandle> handle;
  {
    auto held = state.sync_orchestrator.lock();
    if (held.poisoned()) return;
    // Moving the handle out empties the slot, so a second shutdown finds nothing to send to. The
    // call returns without waiting for the loop to end.
    handle = std::move(*held);
    if (handle) (void)handle->sender().send(Shutdown{});
  }
}

void store_auto_push_enabled(state::AppState& state, bool enabled) {
  auto held = state.sync_orchestrator.lock();
  if (held.poisoned() || !*held) return;
  // The pointer is null for a handle made over a bare channel. The loop loads the flag each time
  // it decides on a push, so a change takes effect without a restart.
  if (std::atomic<bool>* flag = (*held)->auto_push()) flag->store(enabled);
}

}  // namespace korvane::sync
