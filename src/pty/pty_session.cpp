// Stopping and tearing down terminal sessions.
#include "pty/pty_session.h"

#include <system_error>
#include <utility>

#include "pty/unix_seconds.h"

namespace korvane::pty {

PtySession::PtySession(std::string session_id, std::string task_id, std::string stage,
                       std::unique_ptr<SessionProcess> process,
                       std::optional<std::filesystem::path> system_prompt_file)
    : PtySession(std::move(session_id), std::move(task_id), std::move(stage), std::move(process), nullptr,
                 std::move(system_prompt_file)) {}

PtySession::PtySession(std::string session_id, std::string task_id, std::string stage,
                       std::unique_ptr<SessionProcess> process,
                       std::unique_ptr<SessionInput> input,
                       std::optional<std::filesystem::path> system_prompt_file)
    : session_id_(std::move(session_id)),
      task_id_(std::move(task_id)),
      stage_(std::move(stage)),
      process_(std::move(process)),
      last_output_time_(std::make_shared<std::atomic<std::int64_t>>(unix_seconds_now())),
      writer_(input ? std::make_shared<SessionWriter>(std::move(input)) : nullptr),
      system_prompt_file_(std::move(system_prompt_file)) {}

SessionState PtySession::state() const {
  std::lock_guard held(mutex_);
  return state_;
}

bool PtySession::killed() const {
  std::lock_guard held(mutex_);
  return killed_;
}

void stop_session(PtySession& session) {
  std::lock_guard held(session.mutex_);
  if (session.state_ != SessionState::live) return;
  if (session.system_prompt_file_) {
    std::error_code ignored;
    std::filesystem::remove(*session.system_prompt_file_, ignored);
    session.system_prompt_file_.reset();
  }
  session.killed_ = true;
  if (session.process_)
    session.process_->begin_stop(session.stage_ == kRunStage ? StopKind::immediate
                                                             : StopKind::graceful);
  session.state_ = SessionState::stopped;
}

Result<void> teardown_session_for_destroy(std::shared_ptr<PtySession> session,
                                          std::chrono::milliseconds limit) {
  if (!session->process_) return {};
  return session->process_->kill_for_destroy(limit);
}

}  // namespace korvane::pty
