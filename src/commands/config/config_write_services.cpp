// The built-in services of a settings write, and the choice of the state's ones.
#include "commands/config/config_write_services.h"

#include <chrono>
#include <utility>

#include <nlohmann/json.hpp>

#include "commands/config/base_branch_publish.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "git/sync/artifact_requests.h"
#include "git/sync/orchestrator_start.h"
#include "services/telemetry/telemetry.h"

namespace korvane::commands {
namespace {

// Connects a settings write to the real subsystems: the publish thread, the sync orchestrator and
// telemetry. Callers get it through a lookup that prefers an implementation set in the state's
// services value. The class holds no data, so one shared instance serves every caller.
class BuiltInServices final : public ConfigWriteServices {
 public:
  void publish_base_branch(const platform::AppHandlePtr& app, const std::filesystem::path& repo_root,
                           std::string branch) override {
    publish_base_branch_thread(app, repo_root, std::move(branch));
  }

  void restart_sync_orchestrator(const platform::AppHandlePtr& app, state::AppState& state,
                                 const std::filesystem::path& repo_root, std::string base_branch) override {
    sync::ensure_sync_orchestrator(state, repo_root, app, std::move(base_branch));
  }

  void store_auto_push(state::AppState& state, bool enabled) override { sync::store_auto_push_enabled(state, enabled); }

  void track_settings_changed(state::AppState& state) override {
    // The throttle is asked before tracking: with saves at 0 and 1 seconds, the second falls
    // inside the 2-second window and records nothing.
    if (!telemetry::telemetry_throttle_allows(state, "settings.changed", "", std::chrono::seconds(2))) return;
    telemetry::track(state, "settings.changed", {{"surface", "settings"}});
  }
};

}  // namespace

std::shared_ptr<ConfigWriteServices> config_write_services(const state::AppState& state) {
  if (auto chosen = state.services()->config_writes) return chosen;
  // Built once, on first use, and deliberately never destroyed, so no destructor runs for it at
  // exit while another thread may still use it.
  static const auto& built_in = *new std::shared_ptr<ConfigWriteServices>(std::make_shared<BuiltInServices>());
  return built_in;
}

}  // namespace korvane::commands
