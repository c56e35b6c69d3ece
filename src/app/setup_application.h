// The shell's setup hook: completes start-up once the event loop is ready.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/recent_projects_source.h"
#include "services/crash_reporting/error_reporting.h"
#include "platform/shell.h"

namespace korvane::telemetry {
class TelemetryClient;
}
namespace korvane::app_services {
struct InstalledPaths;
}

namespace korvane::app {

struct SetupCaptures {
  std::optional<std::string> startup_path;
  std::shared_ptr<crash_reporting::Transaction> startup_transaction;
};

// The subsystems the hook starts, each behind a call so that start-up wires the
// real ones in and tests record the order. A call left empty is skipped.
struct SetupServices {
  RecentProjectsSource recent_projects = stored_recent_projects();
  // Reports its own problems.
  std::function<void()> reconcile_mcp_consent;
  // Given the run's installed paths, whose guard executable it settles.
  std::function<Result<std::filesystem::path>(app_services::InstalledPaths&)> install_statusline_helper;
  std::function<Result<std::filesystem::path>()> context_drop_dir;
  // The per-user folder (preferences, consent, analytics files); none when there is
  // no home folder and no private fallback, and the start then keeps nothing on disk.
  std::function<std::optional<std::filesystem::path>()> user_folder;
  std::function<Result<std::shared_ptr<telemetry::TelemetryClient>>(const std::filesystem::path&)> telemetry_new;
  // Run on a worker thread; not awaited.
  std::function<void(std::shared_ptr<telemetry::TelemetryClient>, bool minimal)> track_session_start;
  std::function<void(const platform::AppHandlePtr&)> resolve_identity_at_startup;
  std::function<void(const platform::AppHandlePtr&)> start_mcp_server;
};

// The services of this build, every one wired to its subsystem.
SetupServices default_setup_services();

// Never fails: each step reports its own trouble on standard error and the next runs.
Result<void> setup_application(const platform::AppHandlePtr& app, SetupCaptures captures,
                               const SetupServices& services);

}  // namespace korvane::app
