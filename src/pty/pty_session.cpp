// Stopping and tearing down terminal sessions.
#include "pty/pty_session.h"

#include <string>
#include <system_error>
#include <utility>

#include "base/time_text.h"
#include "logging/log.h"
#include "pty/pty_log.h"
#include "pty/session_timings.h"
#include "pty/unix_seconds.h"

namespace korvane::pty {

// Moves a terminal session from live to stopped and ends the process tree behind it. The shorter
// constructors delegate to the fullest one, filling in no input and an empty launch. The stop
// functions go through mark_stopped_locked under the session's mutex; they differ in whether they
// wait for the processes and in how they treat a session already stopped.
PtySession::PtySession(std::string session_id, std::string task_id, std::string stage,
                       std::unique_ptr<SessionProcess> process,
                       std::optional<std::filesystem::path> system_prompt_file)
    : PtySession(std::move(session_id), std::move(task_id), std::move(stage), std::move(process), nullptr,
                 std::move(system_prompt_file)) {}

PtySession::PtySession(std::string session_id, std::string task_id, std::string stage,
                       std::unique_ptr<SessionProcess> process, std::unique_ptr<SessionInput> input,
                       std::optional<std::filesystem::path> system_prompt_file)
    : PtySession(std::move(session_id), std::move(task_id), std::move(stage), std::move(process),
                 std::move(input), SessionLaunch{}, std::move(system_prompt_file)) {}

// Members are initialised in declaration order, so started_at_secs_ must stay declared before
// started_at_ and the two time atomics built from it. Without input the writer stays null.
PtySession::PtySession(std::string session_id, std::string task_id, std::string stage,
                       std::unique_ptr<SessionProcess> process, std::unique_ptr<SessionInput> input,
                       SessionLaunch launch, std::optional<std::filesystem::path> system_prompt_file)
    : session_id_(std::move(session_id)),
      task_id_(std::move(task_id)),
      stage_(std::move(stage)),
      launch_(std::move(launch)),
      started_at_secs_(unix_seconds_now()),
      started_at_(format_utc_seconds(started_at_secs_)),
      process_(std::move(process)),
      killed_(std::make_shared<std::atomic<bool>>(false)),
      timed_out_(std::make_shared<std::atomic<bool>>(false)),
      last_output_time_(std::make_shared<std::atomic<std::int64_t>>(started_at_secs_)),
      last_progress_time_(std::make_shared<std::atomic<std::int64_t>>(started_at_secs_)),
      writer_(input ? std::make_shared<SessionWriter>(std::move(input)) : nullptr),
      system_prompt_file_(std::move(system_prompt_file)) {}

SessionState PtySession::state() const {
  std::lock_guard held(mutex_);
  return state_;
}

// Leaves the killed flag and the prompt file as they are; a later stop_session finds the session
// not live and does nothing.
void PtySession::mark_ended() {
  std::lock_guard held(mutex_);
  state_ = SessionState::stopped;
}

// The caller must hold mutex_. Only a call that finds the session live returns true, so one caller
// alone gets to begin the stop.
bool PtySession::mark_stopped_locked() {
  if (state_ != SessionState::live) return false;
  if (system_prompt_file_) {
    // A file already gone or impossible to remove must not hold up the stop, so the error is
    // dropped.
    std::error_code ignored;
    std::filesystem::remove(*system_prompt_file_, ignored);
    system_prompt_file_.reset();
  }
  killed_->store(true);
  state_ = SessionState::stopped;
  return true;
}

void stop_session(PtySession& session) {
  std::lock_guard held(session.mutex_);
  // begin_stop runs with the mutex held, so it must not wait or call anything that locks this
  // session.
  if (!session.mark_stopped_locked() || !session.process_) return;
  if (session.stage_ == kRunStage)
    session.process_->begin_stop(StopKind::immediate, std::chrono::milliseconds(0));
  else
    session.process_->begin_stop(StopKind::graceful, session_timings().agent_stop_grace);
}

void kill_session_now(PtySession& session) {
  std::lock_guard held(session.mutex_);
  if (session.mark_stopped_locked() && session.process_)
    session.process_->begin_stop(StopKind::immediate, std::chrono::milliseconds(0));
}

Result<void> teardown_session_for_destroy(std::shared_ptr<PtySession> session,
                                          std::chrono::milliseconds limit) {
  {
    // The lock covers only the state change: kill_for_destroy may wait up to the limit, and
    // state() would block that long.
    std::lock_guard held(session->mutex_);
    if (!session->mark_stopped_locked()) return {};
  }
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
    std::lock_guard held(session.mutex_);
    // The result is ignored: a session already stopped, perhaps still in its grace period, has its
    // tree killed here too, where teardown_session_for_destroy returns success at once.
    session.mark_stopped_locked();
  }
  if (!session.process_) return {};
  return session.process_->kill_for_destroy(limit);
}

}  // namespace korvane::pty
