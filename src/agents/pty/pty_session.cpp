// Stopping and tearing down terminal sessions.
#include "agents/pty/pty_session.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "base/time_text.h"
#include "base/logging/log.h"
#include "agents/pty/pty_log.h"
#include "agents/pty/session_timings.h"
#include "agents/pty/unix_seconds.h"

namespace korvane::pty {
namespace {

// Moves a session from live to stopped once, under its lock, and lets go of what its agent held.
// Callbacks wait in two lists: one is emptied by a stop or by the end, the other only once the
// program has ended, and the destructor runs whatever is left in both. The stopping functions
// share one locked step that claims the stop, and differ in how hard they end the process tree and
// whether they wait for it.
void run_releases(std::vector<std::function<void()>>& released) {
  for (auto& release : released) release();
  released.clear();
}

// Failure to delete is ignored, and the reset makes a second call do nothing, so a stop and the
// later destructor can both call this.
void remove_prompt_file(std::optional<std::filesystem::path>& file) {
  if (!file) return;
  std::error_code ignored;
  std::filesystem::remove(*file, ignored);
  file.reset();
}

// The first session gets 1; the atomic increment gives sessions made on different threads distinct
// numbers.
std::uint64_t next_start_order() {
  static std::atomic<std::uint64_t> next{0};
  return ++next;
}

}  // namespace

PtySession::PtySession(std::string session_id, std::string task_id, std::string stage,
                       std::unique_ptr<SessionProcess> process, std::optional<std::filesystem::path> system_prompt_file)
    : PtySession(std::move(session_id), std::move(task_id), std::move(stage), std::move(process), nullptr,
                 std::move(system_prompt_file)) {}

PtySession::PtySession(std::string session_id, std::string task_id, std::string stage,
                       std::unique_ptr<SessionProcess> process, std::unique_ptr<SessionInput> input,
                       std::optional<std::filesystem::path> system_prompt_file)
    : PtySession(std::move(session_id), std::move(task_id), std::move(stage), std::move(process), std::move(input),
                 SessionLaunch{}, std::move(system_prompt_file)) {}

// Members are initialised in the order the class declares them: the start second must stay
// declared before the start text and the two time cells, which are all computed from it.
PtySession::PtySession(std::string session_id, std::string task_id, std::string stage,
                       std::unique_ptr<SessionProcess> process, std::unique_ptr<SessionInput> input,
                       SessionLaunch launch, std::optional<std::filesystem::path> system_prompt_file)
    : session_id_(std::move(session_id)),
      task_id_(std::move(task_id)),
      stage_(std::move(stage)),
      launch_(std::move(launch)),
      started_at_secs_(unix_seconds_now()),
      start_order_(next_start_order()),
      started_at_(format_utc_seconds(started_at_secs_)),
      process_(std::move(process)),
      killed_(std::make_shared<std::atomic<bool>>(false)),
      timed_out_(std::make_shared<std::atomic<bool>>(false)),
      ended_with_app_(std::make_shared<std::atomic<bool>>(false)),
      last_output_time_(std::make_shared<std::atomic<std::int64_t>>(started_at_secs_)),
      last_progress_time_(std::make_shared<std::atomic<std::int64_t>>(started_at_secs_)),
      writer_(input ? std::make_shared<SessionWriter>(std::move(input)) : nullptr),
      system_prompt_file_(std::move(system_prompt_file)) {}

// Takes no lock, as nobody else may be using the session by now. Callbacks already let go were
// moved out of the lists, so they do not run again.
PtySession::~PtySession() {
  remove_prompt_file(system_prompt_file_);
  run_releases(releases_);
  run_releases(held_until_ended_);
}

// The state check and the push share one lock hold, so a stop cannot empty the list in between and
// leave this callback waiting for the destructor.
void PtySession::hold_until_released(std::function<void()> release) {
  std::unique_lock held(mutex_);
  if (state_ == SessionState::live) {
    releases_.push_back(std::move(release));
    return;
  }
  // Over already: nothing would run it later.
  held.unlock();
  release();
}

// Tests the program's end, not the session state: a claim given to a stopped session whose program
// is still in its grace period is kept.
void PtySession::hold_until_ended(std::function<void()> release) {
  std::unique_lock held(mutex_);
  if (!program_ended_) {
    held_until_ended_.push_back(std::move(release));
    return;
  }
  held.unlock();
  release();
}

// Leaves the state and the other list alone, so a session can still count as live after this until
// it is marked ended or stopped.
void PtySession::program_ended() {
  std::vector<std::function<void()>> released;
  {
    std::lock_guard held(mutex_);
    program_ended_ = true;
    released = std::move(held_until_ended_);
    // A moved-from vector has unspecified contents; clearing it makes sure no callback is run a
    // second time.
    held_until_ended_.clear();
  }
  run_releases(released);
}

SessionState PtySession::state() const {
  std::lock_guard held(mutex_);
  return state_;
}

// Does not touch the prompt file, which then stays until the destructor. A later stop finds the
// session no longer live and does nothing to its process.
void PtySession::mark_ended() {
  std::vector<std::function<void()>> released;
  {
    std::lock_guard held(mutex_);
    state_ = SessionState::stopped;
    program_ended_ = true;
    released = std::move(releases_);
    releases_.clear();
    for (auto& release : held_until_ended_) released.push_back(std::move(release));
    held_until_ended_.clear();
  }
  // The program has ended: what it held is of no use to anyone.
  run_releases(released);
}

// The caller must hold the session's lock. Only the first caller gets true, so two racing stops
// cannot both act on the process. The callbacks held until the program ends stay put, because it
// may still be running.
bool PtySession::mark_stopped_locked(std::vector<std::function<void()>>& released) {
  if (state_ != SessionState::live) return false;
  remove_prompt_file(system_prompt_file_);
  released = std::move(releases_);
  releases_.clear();
  // Set before the callers touch the process, so a reader that sees the resulting exit finds the
  // flag already up.
  killed_->store(true);
  state_ = SessionState::stopped;
  return true;
}

void stop_session(PtySession& session) {
  std::vector<std::function<void()>> released;
  {
    std::lock_guard held(session.mutex_);
    if (!session.mark_stopped_locked(released) || !session.process_) return run_releases(released);
    // A session tagged "run" is killed with no grace; one with any other stage tag gets the grace
    // period from its own launch timings.
    if (session.stage_ == kRunStage)
      session.process_->begin_stop(StopKind::immediate, std::chrono::milliseconds(0));
    else
      session.process_->begin_stop(StopKind::graceful, session.launch_.timings.agent_stop_grace);
  }
  run_releases(released);
}

void stop_session_for_exit(PtySession& session) {
  {
    // This lock must be let go before the stop below, which takes the same non-recursive mutex.
    std::lock_guard held(session.mutex_);
    // A stop the builder asked for before the quit stays theirs.
    if (session.state_ == SessionState::live && !session.killed_->load()) session.ended_with_app_->store(true);
  }
  stop_session(session);
}

void kill_session_now(PtySession& session) {
  std::vector<std::function<void()>> released;
  {
    std::lock_guard held(session.mutex_);
    if (session.mark_stopped_locked(released) && session.process_)
      session.process_->begin_stop(StopKind::immediate, std::chrono::milliseconds(0));
  }
  run_releases(released);
}

// Takes the pointer by value, so the session outlives the wait even if its other owners drop it.
Result<void> teardown_session_for_destroy(std::shared_ptr<PtySession> session, std::chrono::milliseconds limit) {
  {
    std::vector<std::function<void()>> released;
    {
      std::lock_guard held(session->mutex_);
      if (!session->mark_stopped_locked(released)) return {};
    }
    run_releases(released);
  }
  // The lock is already free here, so other threads can read the session's state while this waits
  // up to the limit.
  if (!session->process_) return {};
  auto ended = session->process_->kill_for_destroy(limit);
  if (!ended) {
    logging::log_warn(kPtyTarget,
                      "destroy-path tree teardown timed out with survivors; proceeding into junction-safe removal",
                      {{"session_id", session->session_id()},
                       {"task_id", session->task_id()},
                       {"child_pid", session->launch().child_pid ? std::to_string(*session->launch().child_pid) : ""},
                       {"error", ended.error()}});
  }
  return ended;
}

Result<void> kill_session_tree(PtySession& session, std::chrono::milliseconds limit) {
  {
    std::vector<std::function<void()>> released;
    {
      std::lock_guard held(session.mutex_);
      // The result is ignored on purpose: a session stopped moments ago may still have a tree
      // running in its grace period, and the kill below must reach that one too.
      session.mark_stopped_locked(released);
    }
    run_releases(released);
  }
  if (!session.process_) return {};
  return session.process_->kill_for_destroy(limit);
}

}  // namespace korvane::pty
