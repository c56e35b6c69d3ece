// AppState: the one shared state of the desktop program. A flat record whose
// members each sit behind their own lock, so work on one concern never waits
// for another. Created once before the window; every command, tool handler
// and background thread reaches the same instance.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "store/preferences/preferences.h"
#include "store/pty_manager/pty_manager.h"
#include "store/state/context_records.h"
#include "store/state/file_watcher.h"
#include "store/state/grooming_queue.h"
#include "store/state/guarded.h"
#include "store/state/key_lock_map.h"
#include "store/state/kept_values.h"
#include "store/state/mcp_server_handle.h"
#include "store/state/pending_answers.h"
#include "store/state/pending_requests.h"
#include "store/state/poisonable_mutex.h"
#include "store/state/presence_service.h"

namespace korvane {
class AsyncMutex;
namespace app_services {
struct Services;
}
namespace platform {
class AppHandle;
}
namespace telemetry {
class TelemetryClient;
}
namespace sync {
class SyncOrchestratorHandle;
}
}  // namespace korvane

namespace korvane::state {

// The name the shell registers the state under.
inline constexpr std::string_view kAppStateTypeName = "korvane_lib::state::AppState";

inline constexpr std::string_view kNoRepositoryPath = "No repository path set. Open a repository first.";
inline constexpr std::string_view kMcpServerNotStarted = "MCP server not started";

// Review-run id → (lens name → agent session id).
using ActiveReviewRuns = std::map<std::string, std::map<std::string, std::string>>;

class AppState {
 public:
  // The record with its creation values and the services it works with for its
  // whole life; reads KORVANE_MAX_CONCURRENT_SESSIONS once.
  static std::shared_ptr<AppState> create(app_services::Services services);
  // The same with the default services: no launcher, the real clocks, no hooks.
  static std::shared_ptr<AppState> create();

  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Lock order of the members' locks below and of the locks around them. A
  // thread that holds one of these takes only locks of a later line, never one of
  // an earlier line, so no two threads can wait on each other:
  //   1. the project lifecycle lock (commands/project/project_open_lock.h);
  //   2. a task's lock (task_locks), held through an MCP tool call's handler;
  //   3. a launch's lock (spawn_locks, and the start locks of the curator's, an
  //      extraction's and a consolidation's launch), a chat's or a build's record
  //      lock (chat_locks, build_locks);
  //   4. the review checkout lock (reviews/store/review_checkout.h), then
  //      reviews_store_mutex; memory_store_mutex; session_ledger_mutex;
  //   5. the project's sync lock (git/worktree/sync_lock.h);
  //   6. keyed file locks (store/state/keyed_file_lock.h; the memory lock is one); the
  //      holder may take the same one again;
  //   7. the members' own locks (each Guarded one), held briefly and one at a time,
  //      except pty_manager: under it a session's lock, and under that its run
  //      history's (agents/pty/pty_session.h).
  // A KeyLockMap's own table is let go before the caller takes the entry it handed
  // out, so the tables sit in no line.

  // ---- Members, in declaration order. ----
  Guarded<std::optional<std::filesystem::path>> repo_path;
  Guarded<std::unique_ptr<watcher::FileWatcher>> watcher;
  Guarded<pty::PtyManager> pty_manager;
  Guarded<std::optional<mcp::McpServerHandle>> mcp_handle;
  PendingRequests<ApprovalAnswer> pending_approvals;
  PendingRequests<ProposalAnswer> pending_proposals;
  PendingRequests<MermaidValidationAnswer> pending_mermaid_validations;
  Guarded<std::shared_ptr<telemetry::TelemetryClient>> telemetry;
  Guarded<Preferences> preferences;
  Guarded<std::unique_ptr<presence::PresenceService>> presence;
  Guarded<std::optional<std::filesystem::path>> initial_path;
  KeyLockMap<AsyncMutex> task_locks;
  // Tool calls of write tools under way; changed only atomically by the tool dispatcher.
  std::atomic<std::uint32_t> write_calls_in_flight{0};
  KeyLockMap<PoisonableMutex> chat_locks;
  KeyLockMap<PoisonableMutex> build_locks;
  KeyLockMap<PoisonableMutex> spawn_locks;
  Guarded<std::shared_ptr<sync::SyncOrchestratorHandle>> sync_orchestrator;
  // Shared with each run of the sync orchestrator; the state itself never takes it.
  const std::shared_ptr<PoisonableMutex> orchestrator_lock;
  Guarded<ActiveReviewRuns> active_review_runs;
  Guarded<std::set<std::string>> submitted_review_plans;
  Guarded<backlog::GroomingQueue> grooming_queue;
  Guarded<std::map<std::string, context_gauge::ContextReading>> context_readings;
  Guarded<std::map<std::string, context_gauge::ContextOwner>> context_sessions;
  Guarded<std::map<std::string, context_gauge::ContextOwner>> context_sessions_by_cwd;
  Guarded<std::unique_ptr<watcher::FileWatcher>> context_watcher;
  PoisonableMutex memory_store_mutex;
  PoisonableMutex reviews_store_mutex;
  PoisonableMutex session_ledger_mutex;
  // The launch gates and start tables of the folders above, one of each kind.
  KeptValues kept;

  // ---- The services this run works with (store/app_services/services.h). ----
  // The value handed in at creation, never null. Only a test changes it
  // (store/state/services_for_tests.h); work that took it keeps the value it
  // started with.
  std::shared_ptr<const app_services::Services> services() const;

  // ---- Open project. ----
  Result<std::filesystem::path> current_repo_path();
  Result<void> set_repo_path(std::filesystem::path path);
  Result<void> clear_repo_path();
  // <root>/.korvane and <root>/.korvane/tasks; no disk access.
  Result<std::filesystem::path> korvane_dir();
  Result<std::filesystem::path> tasks_dir();

  // ---- Start-up path (--path). ----
  Result<std::optional<std::filesystem::path>> read_initial_path();
  Result<void> set_initial_path(std::optional<std::filesystem::path> path);

  // ---- Project file watcher. ----
  // Stops and drops the stored watcher, then stores `next` (null stores none).
  Result<void> set_watcher(std::unique_ptr<watcher::FileWatcher> next);
  Result<void> stop_watcher();

  // ---- MCP server. ----
  Result<void> store_mcp_handle(mcp::McpServerHandle handle);
  Result<std::uint16_t> mcp_port();
  Result<std::string> mcp_token();

  // ---- Per-key locks, created on first use; the caller takes the lock. ----
  Result<std::shared_ptr<AsyncMutex>> lock_for_task(std::string_view task_id);
  Result<std::shared_ptr<PoisonableMutex>> lock_for_chat(std::string_view chat_id);
  Result<std::shared_ptr<PoisonableMutex>> lock_for_build(std::string_view build_id);
  Result<std::shared_ptr<PoisonableMutex>> lock_for_spawn(std::string_view key);

  // ---- Pending requests of waiting tool calls. ----
  Result<oneshot::Receiver<ApprovalAnswer>> register_pending_approval(std::string request_id);
  Result<oneshot::Receiver<ProposalAnswer>> register_pending_proposal(std::string request_id);
  Result<oneshot::Receiver<MermaidValidationAnswer>> register_pending_mermaid_validation(std::string request_id);
  Result<void> resolve_pending_approval(std::string_view request_id, ApprovalAnswer answer);
  Result<void> resolve_pending_proposal(std::string_view request_id, ProposalAnswer answer);
  Result<void> resolve_pending_mermaid_validation(std::string_view request_id, MermaidValidationAnswer answer);
  // Remove the entry unsent; nothing when there is none or the map's lock is poisoned.
  void cancel_pending_approval(std::string_view request_id);
  void cancel_pending_proposal(std::string_view request_id);
  void cancel_pending_mermaid_validation(std::string_view request_id);
  // At the state's shutdown: every pending request of the three kinds ends
  // closed and none is parked any more (see PendingRequests::close).
  void close_pending_requests();

  // ---- Submitted review plans; a poisoned lock records nothing and takes nothing. ----
  void record_submitted_review_plan(std::string plan_id);
  bool take_submitted_review_plan(std::string_view plan_id);

  // ---- Stopping a task's terminal sessions. ----
  // Stops every live session of the task; answers the first one stopped.
  Result<std::optional<std::string>> stop_task_sessions(std::string_view task_id);
  // Stops the task's live sessions except those of `stage` and the run terminal.
  Result<std::vector<std::string>> stop_task_stage_sessions(std::string_view task_id, std::string_view stage);
  // Removes the task's live sessions and tears each down (5 seconds each),
  // after the manager's lock is released.
  Result<void> teardown_task_sessions(std::string_view task_id);
  // Removes the task from the presence record of active tasks; a poisoned lock skips it.
  void drop_presence_entries(std::string_view task_id);

 private:
  friend struct ServicesForTests;

  explicit AppState(std::shared_ptr<const app_services::Services> services);

  mutable std::mutex services_mutex_;
  std::shared_ptr<const app_services::Services> services_;
};

// The services of the application's state; the defaults for an application
// without one (a test's bare handle, or one that is going away).
std::shared_ptr<const app_services::Services> services_of(const std::shared_ptr<platform::AppHandle>& app);

}  // namespace korvane::state
