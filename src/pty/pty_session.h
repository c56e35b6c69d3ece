// A terminal session as the terminal manager keeps it: whose it is (task and
// stage), whether it is still live, the process behind it, which the platform
// side supplies through SessionProcess, and the writer of its input.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "pty/session_input.h"

namespace korvane::pty {

// The stage tag of a task's run terminal.
inline constexpr std::string_view kRunStage = "run";

enum class StopKind {
  graceful,   // console break to the process group, a grace period, then a forced kill
  immediate,  // forced kill of the process tree now
};

// The process tree of one session. Implementations are safe to call from any thread.
class SessionProcess {
 public:
  virtual ~SessionProcess() = default;
  // Starts ending the process tree and returns without waiting for it.
  virtual void begin_stop(StopKind kind) = 0;
  // Ends the process tree of a session already out of the manager, waiting at
  // most `limit` for it to be gone; the error says what was left running.
  virtual Result<void> kill_for_destroy(std::chrono::milliseconds limit) = 0;
};

enum class SessionState { live, stopped };

class PtySession {
 public:
  PtySession(std::string session_id, std::string task_id, std::string stage,
             std::unique_ptr<SessionProcess> process,
             std::optional<std::filesystem::path> system_prompt_file = std::nullopt);
  // A session whose terminal input can be typed into.
  PtySession(std::string session_id, std::string task_id, std::string stage,
             std::unique_ptr<SessionProcess> process, std::unique_ptr<SessionInput> input,
             std::optional<std::filesystem::path> system_prompt_file = std::nullopt);
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  const std::string& session_id() const { return session_id_; }
  const std::string& task_id() const { return task_id_; }
  const std::string& stage() const { return stage_; }
  // The terminal's input writer behind its own lock; null for a session without input.
  const std::shared_ptr<SessionWriter>& writer() const { return writer_; }

  SessionState state() const;
  // True once a stop was asked for, so the reader knows the exit was ours.
  bool killed() const;
  // Whole seconds since the Unix epoch of the latest output (0 before the
  // epoch); set at creation, the reader thread overwrites it.
  const std::shared_ptr<std::atomic<std::int64_t>>& last_output_time() const {
    return last_output_time_;
  }

 private:
  friend void stop_session(PtySession& session);
  friend Result<void> teardown_session_for_destroy(std::shared_ptr<PtySession> session,
                                                   std::chrono::milliseconds limit);

  const std::string session_id_;
  const std::string task_id_;
  const std::string stage_;
  const std::unique_ptr<SessionProcess> process_;
  std::shared_ptr<std::atomic<std::int64_t>> last_output_time_;
  const std::shared_ptr<SessionWriter> writer_;

  // The session's own lock; taken after the manager's, never before.
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> system_prompt_file_;
  SessionState state_ = SessionState::live;
  bool killed_ = false;
};

// Stops a live session once: removes its temporary system-prompt file, marks
// it killed, starts the stop of its process tree (the run terminal is killed
// at once) and marks it stopped. A session no longer live is left alone.
// Returns without waiting for the process.
void stop_session(PtySession& session);

// Kills a session that has been removed from the manager, waiting at most `limit`.
Result<void> teardown_session_for_destroy(std::shared_ptr<PtySession> session,
                                          std::chrono::milliseconds limit);

}  // namespace korvane::pty
