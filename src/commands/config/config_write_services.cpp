// The built-in services of a settings write and their replacement by tests.
#include "commands/config/config_write_services.h"

#include <chrono>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "commands/config/base_branch_publish.h"
#include "store/state/state.h"
#include "git/sync/artifact_requests.h"
#include "git/sync/orchestrator_start.h"
#include "services/telemetry/telemetry.h"

namespace korvane::commands {
namespace {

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
    if (!telemetry::telemetry_throttle_allows("settings.changed", "", std::chrono::seconds(2))) return;
    telemetry::track(state, "settings.changed", {{"surface", "settings"}});
  }
};

std::mutex g_services_mutex;
std::shared_ptr<ConfigWriteServices> g_installed;

}  // namespace

std::shared_ptr<ConfigWriteServices> config_write_services() {
  std::lock_guard lock(g_services_mutex);
  if (g_installed) return g_installed;
  static const auto built_in = std::make_shared<BuiltInServices>();
  return built_in;
}

void install_config_write_services(std::shared_ptr<ConfigWriteServices> services) {
  std::lock_guard lock(g_services_mutex);
  g_installed = std::move(services);
}

}  // namespace korvane::commands
