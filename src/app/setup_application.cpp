// Setup hook steps that exist in this build: start-up path, focus, preferences.
// Menu, consent, status-line install, analytics, identity and the MCP server join
// here as their subsystems land.
#include "app/setup_application.h"

#include <cstdio>

#include "platform/dirs.h"
#include "preferences/preferences.h"
#include "state/state.h"

namespace korvane::app {

Result<void> setup_application(const platform::AppHandlePtr& app, SetupCaptures captures) {
  auto state = app->state<state::AppState>();

  if (captures.startup_path) {
    auto stored = state->set_initial_path(std::filesystem::path(*captures.startup_path));
    if (!stored) std::fprintf(stderr, "Failed to set initial path: %s\n", stored.error().c_str());
  }

  app->focus_main_window();

  auto folder = platform::user_korvane_dir();
  if (!folder) folder = platform::fallback_user_korvane_dir();
  if (folder) {
    Preferences loaded = load_preferences(*folder);
    auto guard = state->preferences.lock();
    if (!guard.poisoned()) *guard = loaded;
  }

  if (captures.startup_transaction) captures.startup_transaction->finish();
  return {};
}

}  // namespace korvane::app
