// The watcher threads: each waits for notices, and after a quiet period emits
// (or ingests) what it gathered; the context thread also ingests a batch that
// has waited its longest, however busy the folder is. Emits go to the main thread through the shell;
// their failures are dropped.
#include "agents/watcher/project_watcher.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>

#include "agents/mcp_config/port_file.h"
#include "agents/sessions/context_gauge.h"
#include "git/gitignore/gitignore_matcher.h"
#include "agents/watcher/affected_tasks.h"
#include "agents/watcher/change_batch.h"
#include "agents/watcher/closed_elsewhere.h"
#include "store/state/state.h"

namespace korvane::watcher {
namespace {

namespace fs = std::filesystem;

void emit_on_main_thread(const platform::AppHandlePtr& app, std::string event, std::string payload) {
  if (!app) return;
  auto target = app;
  [[maybe_unused]] auto queued =
      app->run_on_main_thread([target, event = std::move(event), payload = std::move(payload)] {
        [[maybe_unused]] auto emitted = target->emit_to_all(event, payload);
      });
}

std::string own_session_id(const WatchServices& services, const platform::AppHandlePtr& app) {
  return services.own_presence_session_id ? services.own_presence_session_id(app) : std::string();
}

std::string peers_json(const WatchServices& services, const fs::path& sessions, const std::string& own_id) {
  if (!services.list_peer_presences) return "[]";
  return services.list_peer_presences(sessions, own_id, std::chrono::system_clock::now());
}

// Notices carry absolute, normal paths; the folders they are sorted by must too.
fs::path absolute_folder(const fs::path& folder) {
  std::error_code error;
  fs::path absolute = fs::absolute(folder, error).lexically_normal();
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return absolute;
}

// A thread that cannot be made fails the start; the watch is dropped with it.
template <typename Start>
Result<void> start_thread(std::string_view prefix, Start start) {
  try {
    start();
    return {};
  } catch (const std::system_error& error) {
    return fail(std::string(prefix) + error.what());
  }
}

}  // namespace

context_gauge::IngestOutcome context_ingest(const WatchServices& services, const platform::AppHandlePtr& app,
                                            const fs::path& file) {
  if (services.ingest_context_reading) return services.ingest_context_reading(app, file);
  return agent_sessions::ingest_context_reading(app, file);
}

void run_project_thread(std::shared_ptr<platform::ChangeChannel> channel, platform::AppHandlePtr app, fs::path root,
                        std::shared_ptr<const gitignore::GitignoreMatcher> matcher, WatchServices services) {
  ProjectBatch batch(ProjectFolders::of_root(root), std::move(matcher));
  for (;;) {
    platform::ChangeNotice notice;
    switch (channel->wait_for(notice, kQuietPeriod)) {
      case platform::ChangeChannel::Wait::closed: return;
      case platform::ChangeChannel::Wait::notice: batch.add(notice); continue;
      case platform::ChangeChannel::Wait::timeout: break;
    }
    if (batch.empty()) continue;
    const bool presence_changed = batch.has_presence_changes();
    const bool korvane_changed = batch.has_korvane_changes();
    // The agents of this instance find its server through the port file only:
    // whatever replaced or removed it (a hand pull of a collaborator's
    // force-added copy, a clean), the running server's is written back.
    if (batch.has_port_file_change()) {
      if (auto state = app ? app->state<state::AppState>() : nullptr) {
        (void)agent_mcp_config::keep_port_file(*state, batch.folders().korvane);
      }
    }
    for (auto& pending : batch.take_file_events()) {
      emit_on_main_thread(app, std::move(pending.event), std::move(pending.payload_json));
    }
    // A cancel, archive or delete that reached the folder from elsewhere ends
    // the task's agents here as well, so none works on for a closed task.
    if (korvane_changed) {
      if (auto state = app ? app->state<state::AppState>() : nullptr) {
        (void)end_agents_of_closed_tasks(*state, batch.folders().korvane);
      }
    }
    if (presence_changed) {
      const std::string own_id = own_session_id(services, app);
      emit_on_main_thread(app, "fs:peer-presence-changed",
                          presence_snapshot_json(peers_json(services, batch.folders().sessions, own_id)));
    }
  }
}

// The wait before the batch is due: the quiet period, cut short so that a
// steady stream of reports cannot hold the oldest one back past kLongestWait.
std::chrono::milliseconds context_wait(const ContextBatch& batch) {
  if (batch.empty()) return kQuietPeriod;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(batch.oldest() + kLongestWait - ContextBatch::Clock::now());
  return std::clamp(left, std::chrono::milliseconds(0), kQuietPeriod);
}

bool context_batch_overdue(const ContextBatch& batch) {
  return !batch.empty() && ContextBatch::Clock::now() >= batch.oldest() + kLongestWait;
}

void run_context_thread(std::shared_ptr<platform::ChangeChannel> channel, platform::AppHandlePtr app,
                        WatchServices services) {
  ContextBatch batch;
  for (;;) {
    platform::ChangeNotice notice;
    switch (channel->wait_for(notice, context_wait(batch))) {
      case platform::ChangeChannel::Wait::closed: return;
      case platform::ChangeChannel::Wait::notice:
        batch.add(notice);
        if (!context_batch_overdue(batch)) continue;
        break;
      case platform::ChangeChannel::Wait::timeout: break;
    }
    if (batch.empty()) continue;
    for (const auto& file : batch.take()) context_ingest(services, app, file);
  }
}

Result<std::unique_ptr<InotifyFileWatcher>> start_fs_watcher(const platform::AppHandlePtr& app,
                                                             const fs::path& given_root,
                                                             const WatchServices& services) {
  const fs::path root = absolute_folder(given_root);
  auto watch = platform::InotifyWatcher::create();
  if (!watch) return fail("Failed to create filesystem watcher: " + watch.error());
  std::shared_ptr<const gitignore::GitignoreMatcher> matcher;
  std::error_code error;
  // A root that is not there fails below; its .gitignore is not worth a warning.
  if (fs::is_directory(root, error)) {
    if (auto loaded = gitignore::load_gitignore_matcher(root)) {
      matcher = std::make_shared<const gitignore::GitignoreMatcher>(std::move(*loaded));
    }
  }
  const ProjectFolders folders = ProjectFolders::of_root(root);
  platform::WatchOptions options;
  // Leaving out what git ignores keeps dependency and worktree folders from
  // using up the per-user watch limit; the task metadata is always watched.
  // The task worktrees are skipped even before the root .gitignore lists
  // them (initialisation adds that line only after the watcher starts).
  options.skip_folder = [folders, matcher](const fs::path& folder) {
    if (is_within(folder, folders.korvane)) return false;
    if (folder.filename() == ".git") return true;
    if (folder == folders.root / ".korvane-worktrees") return true;
    return matcher && matcher->is_ignored(folder, true);
  };
  if (auto watched = (*watch)->watch(root, std::move(options)); !watched) {
    return fail("Failed to watch path: " + watched.error());
  }
  KORVANE_TRY(start_thread("Failed to start filesystem watcher thread: ", [&] {
    std::thread(run_project_thread, (*watch)->channel(), app, root, matcher, services).detach();
  }));
  return std::make_unique<InotifyFileWatcher>(std::move(*watch));
}

Result<std::unique_ptr<InotifyFileWatcher>> start_context_watcher(const platform::AppHandlePtr& app,
                                                                  const fs::path& folder,
                                                                  const WatchServices& services) {
  agent_sessions::scan_context_drop_dir(folder,
                                        [&](const fs::path& file) { return context_ingest(services, app, file); });
  auto watch = platform::InotifyWatcher::create();
  if (!watch) return fail("Failed to create context watcher: " + watch.error());
  if (auto watched = (*watch)->watch(folder, {.recursive = false, .skip_folder = {}}); !watched) {
    return fail("Failed to watch context directory: " + watched.error());
  }
  KORVANE_TRY(start_thread("Failed to start context watcher thread: ",
                           [&] { std::thread(run_context_thread, (*watch)->channel(), app, services).detach(); }));
  return std::make_unique<InotifyFileWatcher>(std::move(*watch));
}

}  // namespace korvane::watcher
