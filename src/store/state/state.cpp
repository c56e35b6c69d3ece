// AppState: creation values and the accessors that own a member's rules.
#include "store/state/state.h"

#include <chrono>
#include <utility>

#include "store/pty_manager/task_session_stopping.h"
#include "store/state/async_mutex.h"
#include "store/session_cap/session_cap.h"
#include "platform/shell.h"
#include "store/app_services/services.h"

namespace korvane::state {

namespace {

// Gives the rest of the program short, locked access to the members of AppState. An accessor takes
// the guard of its member, reads or changes the value and lets go on return, so callers get copies
// or shared pointers, not references into guarded data. Where a poisoned lock is reported, the
// error begins with one of the prefixes below; the presence and review plan methods skip the work
// silently instead. Pending requests and per-key locks are handed on to their own containers.
// Stopping a task's sessions first clears its presence entries and then works through the terminal
// manager.
constexpr std::string_view kRepoPathLock = "Failed to lock repo_path: ";
constexpr std::string_view kInitialPathLock = "Failed to lock initial_path: ";
constexpr std::string_view kWatcherLock = "Failed to lock watcher: ";
constexpr std::string_view kMcpHandleLock = "Failed to lock mcp_handle: ";
constexpr std::string_view kPtyManagerLock = "Failed to lock PTY manager: ";

// Handed to each teardown in turn, so it bounds one session and not the whole call: three sessions
// that use it up take about 15 seconds.
constexpr std::chrono::seconds kTeardownLimit{5};

// The fields are filled by position: lock, missing entry, receiver gone. The first two end in ": "
// because text is appended to them, so resolving an unknown id "r1" gives "No pending approval for
// request_id: r1".
constexpr RequestTexts kApprovalTexts{
    "Failed to lock pending_approvals: ",
    "No pending approval for request_id: ",
    "Approval receiver was dropped",
};
constexpr RequestTexts kProposalTexts{
    "Failed to lock pending_proposals: ",
    "No pending proposal for request_id: ",
    "Proposal receiver was dropped",
};
constexpr RequestTexts kMermaidTexts{
    "Failed to lock pending_mermaid_validations: ",
    "No pending mermaid validation for request_id: ",
    "Mermaid validation receiver was dropped",
};

// Accepts null and leaves the caller's pointer null, so callers need no check of their own and a
// second call does nothing.
void stop_and_drop(std::unique_ptr<watcher::FileWatcher>& watcher) {
  if (!watcher) return;
  watcher->stop();
  watcher.reset();
}

}  // namespace

std::shared_ptr<AppState> AppState::create(app_services::Services services) {
  // The constructor is private, so std::make_shared could not reach it; the new expression has to
  // stand inside a member.
  return std::shared_ptr<AppState>(new AppState(std::make_shared<const app_services::Services>(std::move(services))));
}

std::shared_ptr<AppState> AppState::create() { return create(app_services::Services{}); }

AppState::AppState(std::shared_ptr<const app_services::Services> services)
    : pty_manager(max_sessions_from_env()),
      pending_approvals(kApprovalTexts),
      pending_proposals(kProposalTexts),
      pending_mermaid_validations(kMermaidTexts),
      task_locks("task_locks poisoned"),
      chat_locks("chat_locks poisoned"),
      build_locks("build_locks poisoned"),
      spawn_locks("spawn_locks poisoned"),
      orchestrator_lock(std::make_shared<PoisonableMutex>()),
      services_(std::move(services)) {}

// ---- Services ----

std::shared_ptr<const app_services::Services> AppState::services() const {
  // The pointer is copied under the mutex because a test may swap it at the same moment. The
  // caller's copy keeps its services alive after such a swap.
  std::lock_guard held(services_mutex_);
  return services_;
}

std::shared_ptr<const app_services::Services> services_of(const std::shared_ptr<platform::AppHandle>& app) {
  if (app) {
    if (auto state = app->state<AppState>()) return state->services();
  }
  // Never torn down: a detached monitor may ask after the program's statics are gone.
  static const auto& defaults =
      *new std::shared_ptr<const app_services::Services>(std::make_shared<const app_services::Services>());
  return defaults;
}

// ---- Open project ----

Result<std::filesystem::path> AppState::current_repo_path() {
  auto root = KORVANE_TRY(repo_path.lock_or_fail(kRepoPathLock));
  // An unset path is an error here, while read_initial_path hands back an empty optional as
  // success.
  if (!*root) return fail(std::string(kNoRepositoryPath));
  // Returns a copy, which stays usable once the guard is gone but does not follow a later change
  // of project.
  return **root;
}

Result<void> AppState::set_repo_path(std::filesystem::path path) {
  auto root = KORVANE_TRY(repo_path.lock_or_fail(kRepoPathLock));
  *root = std::move(path);
  return {};
}

Result<void> AppState::clear_repo_path() {
  auto root = KORVANE_TRY(repo_path.lock_or_fail(kRepoPathLock));
  root->reset();
  return {};
}

Result<std::filesystem::path> AppState::korvane_dir() { return KORVANE_TRY(current_repo_path()) / ".korvane"; }

Result<std::filesystem::path> AppState::tasks_dir() { return KORVANE_TRY(current_repo_path()) / ".korvane" / "tasks"; }

// ---- Start-up path ----

Result<std::optional<std::filesystem::path>> AppState::read_initial_path() {
  auto stored = KORVANE_TRY(initial_path.lock_or_fail(kInitialPathLock));
  return *stored;
}

Result<void> AppState::set_initial_path(std::optional<std::filesystem::path> path) {
  auto stored = KORVANE_TRY(initial_path.lock_or_fail(kInitialPathLock));
  *stored = std::move(path);
  return {};
}

// ---- Project file watcher ----

Result<void> AppState::set_watcher(std::unique_ptr<watcher::FileWatcher> next) {
  // KORVANE_TRY is not used here because `next` must be stopped before the error is returned.
  auto stored = watcher.lock_or_fail(kWatcherLock);
  if (!stored) {
    stop_and_drop(next);
    return fail(std::move(stored).error());
  }
  // The old watcher is stopped before the new one is stored, with the lock held across both steps,
  // so two concurrent calls cannot interleave.
  stop_and_drop(**stored);
  **stored = std::move(next);
  return {};
}

Result<void> AppState::stop_watcher() {
  auto stored = KORVANE_TRY(watcher.lock_or_fail(kWatcherLock));
  // Moving the pointer out leaves the member null, so a repeated call finds nothing to stop. The
  // lock is still held while the watcher stops.
  auto running = std::move(*stored);
  stop_and_drop(running);
  return {};
}

// ---- MCP server ----

Result<void> AppState::store_mcp_handle(mcp::McpServerHandle handle) {
  // On a poisoned lock `handle` is destroyed on return, which signals its server.
  auto stored = KORVANE_TRY(mcp_handle.lock_or_fail(kMcpHandleLock));
  *stored = std::move(handle);
  return {};
}

Result<std::uint16_t> AppState::mcp_port() {
  auto stored = KORVANE_TRY(mcp_handle.lock_or_fail(kMcpHandleLock));
  if (!*stored) return fail(std::string(kMcpServerNotStarted));
  return (*stored)->port;
}

Result<std::string> AppState::mcp_token() {
  auto stored = KORVANE_TRY(mcp_handle.lock_or_fail(kMcpHandleLock));
  if (!*stored) return fail(std::string(kMcpServerNotStarted));
  return (*stored)->token;
}

// ---- Per-key locks ----

Result<std::shared_ptr<AsyncMutex>> AppState::lock_for_task(std::string_view task_id) {
  // Only looks up or creates the entry. The returned shared pointer keeps the mutex alive while
  // the caller uses it.
  return task_locks.get_or_insert(task_id);
}

Result<std::shared_ptr<PoisonableMutex>> AppState::lock_for_chat(std::string_view chat_id) {
  return chat_locks.get_or_insert(chat_id);
}

Result<std::shared_ptr<PoisonableMutex>> AppState::lock_for_build(std::string_view build_id) {
  return build_locks.get_or_insert(build_id);
}

Result<std::shared_ptr<PoisonableMutex>> AppState::lock_for_spawn(std::string_view key) {
  return spawn_locks.get_or_insert(key);
}

// ---- Pending requests ----

Result<oneshot::Receiver<ApprovalAnswer>> AppState::register_pending_approval(std::string request_id) {
  // Register before the front end can answer: an answer that comes earlier finds no entry and
  // fails.
  return pending_approvals.register_request(std::move(request_id));
}

Result<oneshot::Receiver<ProposalAnswer>> AppState::register_pending_proposal(std::string request_id) {
  return pending_proposals.register_request(std::move(request_id));
}

Result<oneshot::Receiver<MermaidValidationAnswer>> AppState::register_pending_mermaid_validation(
    std::string request_id) {
  return pending_mermaid_validations.register_request(std::move(request_id));
}

Result<void> AppState::resolve_pending_approval(std::string_view request_id, ApprovalAnswer answer) {
  // The entry is removed before the send, so one registration takes one answer. A second try fails
  // with the missing-entry text, even when the first failed because the receiver was gone.
  return pending_approvals.resolve(request_id, std::move(answer));
}

Result<void> AppState::resolve_pending_proposal(std::string_view request_id, ProposalAnswer answer) {
  return pending_proposals.resolve(request_id, std::move(answer));
}

Result<void> AppState::resolve_pending_mermaid_validation(std::string_view request_id, MermaidValidationAnswer answer) {
  return pending_mermaid_validations.resolve(request_id, std::move(answer));
}

// Goes by id alone: if the id was registered again meanwhile, the newer request is the one
// dropped.
void AppState::cancel_pending_approval(std::string_view request_id) { pending_approvals.withdraw(request_id); }

void AppState::cancel_pending_proposal(std::string_view request_id) { pending_proposals.withdraw(request_id); }

void AppState::cancel_pending_mermaid_validation(std::string_view request_id) {
  pending_mermaid_validations.withdraw(request_id);
}

void AppState::close_pending_requests() {
  // The maps close one after another, not as one step, so a proposal can still be registered while
  // approvals are closing. Repeating the call is harmless.
  pending_approvals.close();
  pending_proposals.close();
  pending_mermaid_validations.close();
}

// ---- Submitted review plans ----

void AppState::record_submitted_review_plan(std::string plan_id) {
  auto plans = submitted_review_plans.lock();
  if (plans.poisoned()) return;
  // A set keeps one entry per id, so recording a plan twice still allows just one successful take.
  plans->insert(std::move(plan_id));
}

bool AppState::take_submitted_review_plan(std::string_view plan_id) {
  auto plans = submitted_review_plans.lock();
  if (plans.poisoned()) return false;
  // Lookup and removal share one guard, so of two callers asking for the same plan only one gets
  // true.
  auto found = plans->find(std::string(plan_id));
  if (found == plans->end()) return false;
  plans->erase(found);
  return true;
}

// ---- Stopping a task's terminal sessions ----

void AppState::drop_presence_entries(std::string_view task_id) {
  auto service = presence.lock();
  if (service.poisoned()) return;
  // The pointer is null while no service is stored. The call runs with the presence lock held.
  if (*service) (*service)->drop_task_registry_entries(task_id);
}

Result<std::optional<std::string>> AppState::stop_task_sessions(std::string_view task_id) {
  // Comes first, and its guard is released before the manager's lock is taken, as member locks are
  // held one at a time. The entries are therefore dropped even if the manager's lock turns out to
  // be poisoned.
  drop_presence_entries(task_id);
  auto manager = KORVANE_TRY(pty_manager.lock_or_fail(kPtyManagerLock));
  const auto* stopping = manager->session_stopping();
  // Without a stopping service this is success with an empty answer, not an error.
  if (!stopping) return std::optional<std::string>();
  return stopping->stop_live(*manager, task_id);
}

Result<std::vector<std::string>> AppState::stop_task_stage_sessions(std::string_view task_id, std::string_view stage) {
  drop_presence_entries(task_id);
  auto manager = KORVANE_TRY(pty_manager.lock_or_fail(kPtyManagerLock));
  const auto* stopping = manager->session_stopping();
  if (!stopping) return std::vector<std::string>();
  // Unlike the teardown below, the stopping runs with the manager's lock held to the end.
  return stopping->stop_live_except(*manager, task_id, stage);
}

Result<void> AppState::teardown_task_sessions(std::string_view task_id) {
  drop_presence_entries(task_id);
  std::vector<std::shared_ptr<pty::PtySession>> removed;
  const pty::TaskSessionStopping* stopping = nullptr;
  {
    auto manager = KORVANE_TRY(pty_manager.lock_or_fail(kPtyManagerLock));
    // This pointer is used after the guard is gone, so the object behind it must outlive this
    // block. If it is null, `removed` stays empty and the loop below never dereferences it.
    stopping = manager->session_stopping();
    if (stopping) removed = stopping->take_live(*manager, task_id);
  }
  // Outside the manager's lock: each teardown may wait its full limit.
  for (auto& session : removed) stopping->teardown(std::move(session), kTeardownLimit);
  // A poisoned manager lock is the only failure returned; how the single teardowns went is not
  // passed on.
  return {};
}

}  // namespace korvane::state
