// Setup hook: start-up path, focus, menu, consent, status-line helper, context
// folder, preferences, analytics, identity, MCP server, end of the start-up
// transaction; each step reports its own failure on standard error.
#include "app/setup_application.h"

#include <cstdio>

#include "agents/settings/statusline_install.h"
#include "app/app_menu.h"
#include "commands/project/project_services.h"
#include "services/identity_resolution/startup_identity.h"
#include "mcp/server/start_mcp_server.h"
#include "mcp/wiring/app_mcp_dispatcher.h"
#include "agents/mcp_consent/mcp_consent.h"
#include "platform/dirs.h"
#include "store/preferences/preferences.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "services/telemetry/session_events.h"
#include "agents/watcher/context_drop_dir.h"

namespace korvane::app {
namespace {

void line(const std::string& start, const std::string& error) {
  std::fprintf(stderr, "%s%s\n", start.c_str(), error.c_str());
}

constexpr const char* kNoUserFolder = "no private per-user folder; running without persistence";

}  // namespace

SetupServices default_setup_services() {
  SetupServices services;
  services.reconcile_mcp_consent = [] { mcp_consent::reconcile_mcp_consent(); };
  // Also resolves the executable that answers the guard words, once, before
  // an update could replace it on disk.
  services.install_statusline_helper = [](app_services::InstalledPaths& installed) {
    return agent_settings::install_statusline_helper(installed);
  };
  services.context_drop_dir = [] { return watcher::context_drop_dir(); };
  services.user_folder = [] { return platform::user_korvane_dir(); };
  // The client starts in the stored mode, so a "minimal" choice holds from its first event.
  services.telemetry_new = [](const std::filesystem::path& folder) {
    return telemetry::telemetry_new(folder, load_preferences(folder).mode == "minimal");
  };
  services.track_session_start = [](std::shared_ptr<telemetry::TelemetryClient> client, bool minimal) {
    telemetry::track_session_start(client, minimal);
  };
  services.resolve_identity_at_startup = [](const platform::AppHandlePtr& app) {
    identity_resolution::resolve_identity_at_startup(app);
  };
  services.start_mcp_server = [](const platform::AppHandlePtr& app) {
    mcp::start_mcp_server(app, mcp::app_mcp_dispatcher(app));
  };
  return services;
}

Result<void> setup_application(const platform::AppHandlePtr& app, SetupCaptures captures,
                               const SetupServices& services) {
  auto state = app->state<state::AppState>();

  // 1. Start-up path.
  if (captures.startup_path) {
    auto stored = state->set_initial_path(std::filesystem::path(*captures.startup_path));
    if (!stored) line("Failed to set initial path: ", stored.error());
  }

  // 2. Main window.
  if (app->has_main_window()) app->focus_main_window();

  // 3. Menu.
  auto menu = build_app_menu(app);
  if (!menu) {
    line("Failed to build menu: ", menu.error());
  } else if (auto set = app->set_app_menu(*menu); !set) {
    line("Failed to set menu: ", set.error());
  }

  // 4. Menu events, whether or not the menu exists.
  app->set_menu_event_handler(
      [weak = std::weak_ptr<platform::AppHandle>(app), recent = services.recent_projects](const std::string& id) {
        if (auto live = weak.lock()) handle_menu_event(live, recent, id);
      });

  // 5. Open Recent, and its rebuild for the commands that change the list.
  fill_recent_menu(app, services.recent_projects);
  commands::project::install_recent_menu_refresh(refresh_recent_menu);

  // 6. MCP consent.
  if (services.reconcile_mcp_consent) services.reconcile_mcp_consent();

  // 7. Status-line helper.
  const auto installed_paths = state::services_of(app)->installed;
  if (services.install_statusline_helper) {
    auto installed = services.install_statusline_helper(*installed_paths);
    if (installed) {
      installed_paths->statusline_helper.set(*installed);
    } else {
      line("Warning: failed to install statusline helper: ", installed.error());
    }
  }

  // 8. Context drop folder.
  if (services.context_drop_dir) {
    auto folder = services.context_drop_dir();
    if (folder) {
      installed_paths->context_drop_dir.set(*folder);
    } else {
      line("Warning: failed to resolve context drop dir: ", folder.error());
    }
  }

  // 9. Preferences; without a per-user folder the defaults, and nothing is kept.
  std::optional<std::filesystem::path> user_folder;
  if (services.user_folder) user_folder = services.user_folder();
  Preferences preferences = user_folder ? load_preferences(*user_folder) : Preferences{};
  {
    auto guard = state->preferences.lock();
    if (!guard.poisoned()) *guard = preferences;
  }
  bool minimal = preferences.mode == "minimal";

  // 10. Analytics, whose files need the per-user folder.
  if (services.telemetry_new && !user_folder) {
    line("Failed to initialize telemetry: ", kNoUserFolder);
  } else if (services.telemetry_new) {
    auto client = services.telemetry_new(*user_folder);
    if (!client) {
      line("Failed to initialize telemetry: ", client.error());
    } else {
      auto track = services.track_session_start;
      if (track) (void)app->run_on_worker([track, copy = *client, minimal] { track(copy, minimal); });
      {
        auto guard = state->telemetry.lock();
        if (!guard.poisoned()) *guard = *client;
      }
      std::fprintf(stderr, "Telemetry initialized\n");
    }
  }

  // 11. Identity and 12. MCP server, on the worker threads; not awaited.
  if (auto resolve = services.resolve_identity_at_startup) (void)app->run_on_worker([resolve, app] { resolve(app); });
  if (auto start = services.start_mcp_server) (void)app->run_on_worker([start, app] { start(app); });

  // 13. End of start-up.
  if (captures.startup_transaction) captures.startup_transaction->finish();
  return {};
}

}  // namespace korvane::app
