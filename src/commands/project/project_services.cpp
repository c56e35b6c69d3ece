// The watcher learns about presence through its services, so the watcher
// module needs no knowledge of the presence heartbeat.
#include "commands/project/project_services.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "commands/project/open_project.h"
#include "store/config/agent_cli_permissions.h"
#include "store/config/config_file.h"
#include "store/config/permission_tiers.h"
#include "base/logging/log.h"
#include "git/presence/presence_files.h"
#include "git/presence/presence_heartbeat.h"
#include "store/recent_projects/recent_projects.h"
#include "store/state/state.h"
#include "agents/watcher/start_watcher.h"

namespace korvane::commands::project {

// Carries out the side steps of bringing up a project so that a failure ends as a warning in the
// log and the caller goes on. The watchers are given callbacks that find the application state
// through the app handle when they are called. Recording a folder yields the new recent list,
// which is queued for the main thread together with a copy of the installed menu rebuild; that
// rebuild is shared between threads and guarded by a mutex.
void warn_step(std::string_view message, std::string_view error) {
  logging::log_warn(kProjectTarget, message, {{"message", message}, {"error", error}});
}

watcher::WatchServices project_watch_services() {
  watcher::WatchServices services;
  services.own_presence_session_id = [](const platform::AppHandlePtr& handle) {
    // The state is looked up at each call and not captured, so the services hold no reference to
    // it. Without a handle or a state the answer is an empty id.
    auto app_state = handle ? handle->state<state::AppState>() : nullptr;
    return app_state ? presence::own_presence_session_id(*app_state) : std::string();
  };
  services.list_peer_presences = [](const std::filesystem::path& sessions, const std::string& own_id,
                                    std::chrono::system_clock::time_point now) {
    return presence::peer_presence_list_json(presence::list_peer_presences(sessions, own_id, now));
  };
  return services;
}

void start_project_watchers(const platform::AppHandlePtr& app, state::AppState& state) {
  if (auto started = watcher::start_watcher(app, state, project_watch_services()); !started) {
    warn_step("Failed to start filesystem watcher", started.error());
  }
}

void grant_agent_cli_permissions(const std::filesystem::path& root) {
  const std::filesystem::path korvane_dir = root / ".korvane";
  // A config.yaml that exists but cannot be read (a sync merge conflict, say)
  // must not re-grant tiers the builder switched off: the grant is skipped.
  if (auto config = config::read_config_file(korvane_dir); !config && config.error() != "config.yaml not found") {
    warn_step("Failed to write .claude/settings.json grant", config.error());
    return;
  }
  // A missing config.yaml also gets here, because its exact error text is let through above. If
  // read_config_file worded that error differently, a folder without the file would be skipped as
  // unreadable.
  const auto tiers = config::configured_permission_tiers(korvane_dir);
  if (auto granted = config::apply_claude_permission_rules(root, tiers); !granted) {
    warn_step("Failed to write .claude/settings.json grant", granted.error());
  }
}

namespace {

std::mutex g_recent_menu_mutex;
RecentMenuRefresh g_recent_menu_refresh;

}  // namespace

void install_recent_menu_refresh(RecentMenuRefresh refresh) {
  std::lock_guard lock(g_recent_menu_mutex);
  g_recent_menu_refresh = std::move(refresh);
}

void refresh_recent_menu_later(const platform::AppHandlePtr& app,
                               std::vector<recent_projects::RecentProject> projects) {
  RecentMenuRefresh refresh;
  {
    // The rebuild is copied out so that the mutex is not held while the call is queued or run.
    std::lock_guard lock(g_recent_menu_mutex);
    refresh = g_recent_menu_refresh;
  }
  if (!refresh) return;
  // Menus live on the main thread.
  [[maybe_unused]] auto queued =
      app->run_on_main_thread([app, refresh = std::move(refresh), list = std::move(projects)] { refresh(app, list); });
}

void record_recent_project(const platform::AppHandlePtr& app, std::string_view path) {
  auto added = recent_projects::add_recent_project(path);
  if (!added) {
    logging::log_warn(kProjectTarget, "Failed to add to recent projects", {{"error", added.error()}});
    return;
  }
  // The folder is recorded even without an app handle; only the menu refresh needs one, as it
  // calls through `app` unchecked.
  if (!app) return;
  refresh_recent_menu_later(app, std::move(*added));
}

bool start_detached(std::string_view what, std::function<void()> job) {
  try {
    // Nobody can join this thread later, so `job` must own or keep alive whatever it uses. When
    // the thread cannot be made the job is not run at all, unlike in start_opening_job, which then
    // runs it on the calling thread.
    std::thread(std::move(job)).detach();
    return true;
  } catch (const std::system_error& error) {
    warn_step("Failed to start " + std::string(what) + " thread", error.what());
    return false;
  }
}

}  // namespace korvane::commands::project
