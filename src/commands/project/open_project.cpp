// The opening procedure. The folder is scanned before it is stored, so a
// mistyped path never becomes the root that later task commands write into.
#include "commands/project/open_project.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "pipeline/backlog/backlog_grooming.h"
#include "base/work_beside.h"
#include "agents/mcp_config/port_file.h"
#include "commands/project/project_open_lock.h"
#include "commands/project/interrupted_report_job.h"
#include "commands/project/opening_jobs.h"
#include "commands/project/project_services.h"
#include "store/app_services/services.h"
#include "store/config/config_settings.h"
#include "store/config/leftover_temporaries.h"
#include "store/config/project_scaffold.h"
#include "services/crash_reporting/error_reporting.h"
#include "base/logging/log.h"
#include "store/memory/memory_entries_cache.h"
#include "store/memory/memory_service.h"
#include "git/presence/presence_heartbeat.h"
#include "agents/pty/interrupted_stages.h"
#include "reviews/store/curator_staleness.h"
#include "store/state/state.h"
#include "git/sync/artifact_requests.h"
#include "git/sync/orchestrator_start.h"
#include "services/telemetry/telemetry.h"
#include "git/worktree/ignore_files.h"
#include "git/worktree/korvane_link.h"
#include "git/worktree/repo_queries.h"

namespace korvane::commands::project {
namespace {

namespace fs = std::filesystem;

struct LastOpened {
  std::mutex mutex;
  std::optional<fs::path> root;
};

// The state's: another state's opening is no reason to leave this one's unrecorded.
LastOpened& last_opened_project(state::AppState& state) { return state.kept.get<LastOpened>(); }

void warn_open(std::string_view message, std::string_view error) {
  logging::log_warn(kProjectTarget, message, {{"error", error}});
}

// Ends the transaction on every way out of the procedure.
struct TransactionScope {
  crash_reporting::Transaction transaction{"repo.open", "project"};
  ~TransactionScope() { transaction.finish(); }
};

void report_leftover_temporaries(const Result<std::size_t>& removed) {
  if (!removed) {
    warn_open("Failed to remove leftover temporary files from .korvane/", removed.error());
  } else if (*removed > 0) {
    logging::log_info(kProjectTarget, "removed leftover temporary files from .korvane/", {{"count", *removed}});
  }
}

void bring_up_services(const platform::AppHandlePtr& app, state::AppState& state, const fs::path& root) {
  const fs::path korvane_dir = root / ".korvane";
  presence::start_presence(state, root);
  const worktree::GitTimeLimits limits = state.services()->git_time_limits;
  const std::string base_branch =
      config::resolve_base_branch(korvane_dir, [&] { return worktree::current_branch(root, limits); });
  sync::ensure_sync_orchestrator(state, root, app, base_branch);
  std::error_code error;
  if (fs::is_directory(korvane_dir, error)) sync::request_open_sweep(state, root);
  start_project_watchers(app, state);
  if (auto scaffolded = config::scaffold_korvane_dir(korvane_dir); !scaffolded) {
    warn_open("Failed to re-scaffold .korvane/", scaffolded.error());
  }
  agent_mcp_config::write_port_file_if_server(state, korvane_dir);
  grant_agent_cli_permissions(root);
  if (auto migrated = memory::initialize_if_needed(memory::memory_entries_cache(state), root); !migrated) {
    warn_open("Failed to run memory migrator", migrated.error());
  }
  if (worktree::is_tracked_by_git(root, limits)) {
    if (auto installed = worktree::install_memory_merge_policy(root, limits); !installed) {
      warn_open("Failed to install .korvane merge policy", installed.error());
    }
  }
  // It reads every task's state (some 80 ms a thousand tasks): on its own thread, so the opening
  // answers and the first listing comes first; its marks and notice follow within the second.
  auto shared_state = app ? app->state<state::AppState>() : nullptr;
  if (shared_state.get() == &state) {
    start_interrupted_report(app, shared_state);
  } else {
    (void)pty::report_interrupted_stages(app, state);
  }
  // Both wait a moment first, so the window's first requests are answered before they read the project.
  const auto timings = state.services()->monitor_timings;
  (void)start_opening_job(state, "backlog grooming resume", [app, delay = timings.grooming_resume_delay](auto stop) {
    if (wait_unless_stopped(stop, delay)) backlog::resume_backlog_grooming(app);
  });
  (void)start_opening_job(state, "curator staleness refresh", [app, delay = timings.curator_open_delay](auto stop) {
    if (wait_unless_stopped(stop, delay)) reviews::refresh_curator_staleness(app);
  });
}

// Component by component: "/x/" and "/x/./" name the folder "/x".
bool same_folder(const fs::path& a, const fs::path& b) {
  auto parts = [](const fs::path& path) {
    std::vector<fs::path> kept;
    for (const fs::path& part : path) {
      if (!part.empty() && part != ".") kept.push_back(part);
    }
    return kept;
  };
  return parts(a) == parts(b);
}

void record_project_opened(state::AppState& state, const fs::path& root, const project_knowledge::ProjectScan& scan) {
  LastOpened& last = last_opened_project(state);
  {
    std::lock_guard held(last.mutex);
    if (last.root && same_folder(*last.root, root)) return;
    last.root = root;
  }
  nlohmann::json properties = nlohmann::json::object();
  properties["languages"] = scan.languages;
  properties["frameworks"] = scan.frameworks;
  properties["task_count"] = scan.task_count;
  properties["has_korvane"] = scan.has_korvane;
  properties["has_claude_md"] = scan.has_claude_md;
  telemetry::track(state, "project.opened", std::move(properties));
}

}  // namespace

Result<project_knowledge::ProjectScan> open_project_locked(const platform::AppHandlePtr& app, state::AppState& state,
                                                           std::string_view path) {
  TransactionScope transaction;
  logging::Span span(logging::Level::Info, kProjectTarget, "repo.open");
  telemetry::add_breadcrumb("project", "open_project: " + std::string(path));
  const fs::path root(path);
  // What a crash left is gone before anything writes or watches there, and is looked for while git
  // answers the scan (after it, in a process that can start no more threads): both read the whole
  // project folder. The walk changes nothing the scan reports (the scaffold's ignore file keeps the
  // writer's temporaries out of git status, and only files go, never a folder), and it refuses a
  // linked project folder as the opening would.
  auto leftovers =
      start_beside([korvane_dir = root / ".korvane"] { return config::remove_leftover_temporaries(korvane_dir); });
  auto scanned = project_knowledge::scan_project(root, state.services()->git_time_limits);
  const Result<std::size_t> removed = leftovers.get();
  auto scan = KORVANE_TRY(std::move(scanned));
  KORVANE_TRY(worktree::project_folder_of(root));
  // The last project's jobs work on the project open now: they end before another is.
  end_opening_jobs(state);
  // What was read of the last project's memory is neither kept for it nor trusted for this one.
  memory::memory_entries_cache(state).clear();
  KORVANE_TRY(state.set_repo_path(root));
  if (scan.has_korvane) {
    report_leftover_temporaries(removed);
    bring_up_services(app, state, root);
  }
  record_recent_project(app, path);
  record_project_opened(state, root, scan);
  return scan;
}

Result<project_knowledge::ProjectScan> open_project(const platform::AppHandlePtr& app, state::AppState& state,
                                                    std::string_view path) {
  std::lock_guard held(project_open_mutex());
  return open_project_locked(app, state, path);
}

void forget_last_opened_project(state::AppState& state) {
  LastOpened& last = last_opened_project(state);
  std::lock_guard held(last.mutex);
  last.root.reset();
}

}  // namespace korvane::commands::project
