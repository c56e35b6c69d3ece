// What a settings write sets off in other subsystems, behind one face so the
// command can be tested without them and the subsystems can land later.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands {

class ConfigWriteServices {
 public:
  virtual ~ConfigWriteServices() = default;

  // Pushes a new base branch to origin when origin lacks it, on a thread of its
  // own that nobody waits for; reports through "korvane:base-branch-publish".
  virtual void publish_base_branch(const platform::AppHandlePtr& app, const std::filesystem::path& repo_root,
                                   std::string branch) = 0;

  // Restarts the project's sync orchestrator on `base_branch`.
  virtual void restart_sync_orchestrator(const platform::AppHandlePtr& app, state::AppState& state,
                                         const std::filesystem::path& repo_root, std::string base_branch) = 0;

  // Hands the auto-push switch to the running orchestrator, when one runs.
  virtual void store_auto_push(state::AppState& state, bool enabled) = 0;

  // Records "settings.changed" with {"surface": "settings"} when the analytics
  // throttle allows it (event "settings.changed", empty key, 2 seconds).
  virtual void track_settings_changed(state::AppState& state) = 0;
};

// The services in use: those of the state's services value, else the built-in
// ones (the publish thread, ensure_sync_orchestrator, the analytics throttle and
// track; the auto-push hand-over waits for the orchestrator's switch and stores nothing).
std::shared_ptr<ConfigWriteServices> config_write_services(const state::AppState& state);

}  // namespace korvane::commands
