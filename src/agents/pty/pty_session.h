// A terminal session as the terminal manager keeps it: whose it is (task and
// stage), how it was launched, whether it is still live, the process behind it,
// which the platform side supplies through SessionProcess, the writer of its
// input, and the shared cells its reader and watchdog threads keep using after
// the session has left the manager.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agents/tokens/agent_activity.h"
#include "base/result.h"
#include "agents/pty/session_input.h"
#include "agents/pty/session_timings.h"
#include "agents/pty/stage_spawn_params.h"

namespace korvane::pty {

class RunHistory;

// The stage tag of a task's run terminal.
inline constexpr std::string_view kRunStage = "run";

enum class StopKind {
  graceful,   // a request to end (SIGTERM) to the process group, a grace period, then a tree kill
  immediate,  // a kill of the whole process tree now
};

// The process tree of one session. Implementations are safe to call from any thread.
class SessionProcess {
 public:
  virtual ~SessionProcess() = default;
  // Starts ending the process tree and returns without waiting for it; a
  // graceful stop kills the tree after `grace` unless the program has ended by then.
  virtual void begin_stop(StopKind kind, std::chrono::milliseconds grace) = 0;
  // Ends the process tree of a session already out of the manager, waiting at
  // most `limit` for it to be gone; the error says what was left running.
  virtual Result<void> kill_for_destroy(std::chrono::milliseconds limit) = 0;
};

enum class SessionState { live, stopped };

// What a spawn tells about a session beyond its owner and stage.
struct SessionLaunch {
  std::string launch_mode;                         // "start", "approve_initial", "run", or empty
  std::optional<std::string> run_command;          // the run terminal's command
  std::optional<std::string> claude_session_uuid;  // every agent has one
  std::optional<std::uint32_t> child_pid;
  std::uint32_t retry_count = 0;
  std::uint32_t max_retries = 0;  // the retry budget of the chain it belongs to
  std::uint64_t max_runtime_secs = 0;
  // What a retry would start again; only while retries are left.
  std::optional<StageSpawnParams> spawn_params;
  // The agent's calls of korvane's tools; none for a session without korvane's server.
  std::shared_ptr<const agent_tokens::AgentActivity> activity;
  // The waits of this session, from the services of the state it was spawned for.
  SessionTimings timings;
};

using SharedFlag = std::shared_ptr<std::atomic<bool>>;
using SharedSeconds = std::shared_ptr<std::atomic<std::int64_t>>;

class PtySession {
 public:
  PtySession(std::string session_id, std::string task_id, std::string stage, std::unique_ptr<SessionProcess> process,
             std::optional<std::filesystem::path> system_prompt_file = std::nullopt);
  // A session whose terminal input can be typed into.
  PtySession(std::string session_id, std::string task_id, std::string stage, std::unique_ptr<SessionProcess> process,
             std::unique_ptr<SessionInput> input,
             std::optional<std::filesystem::path> system_prompt_file = std::nullopt);
  PtySession(std::string session_id, std::string task_id, std::string stage, std::unique_ptr<SessionProcess> process,
             std::unique_ptr<SessionInput> input, SessionLaunch launch,
             std::optional<std::filesystem::path> system_prompt_file);
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  // Removes the system-prompt file and runs the releases still held.
  ~PtySession();

  const std::string& session_id() const { return session_id_; }
  const std::string& task_id() const { return task_id_; }
  const std::string& stage() const { return stage_; }
  const SessionLaunch& launch() const { return launch_; }
  const std::string& launch_mode() const { return launch_.launch_mode; }
  // Spawn time, "%Y-%m-%dT%H:%M:%SZ", and the same second since 1970.
  const std::string& started_at() const { return started_at_; }
  std::int64_t started_at_secs() const { return started_at_secs_; }
  // Grows with each session made in this process: tells the newer of two
  // sessions started within one second.
  std::uint64_t start_order() const { return start_order_; }
  // The terminal's input writer behind its own lock; null for a session without input.
  const std::shared_ptr<SessionWriter>& writer() const { return writer_; }
  // The process tree, for the threads that stop it after the session has gone.
  const std::shared_ptr<SessionProcess>& process() const { return process_; }

  SessionState state() const;
  // The reader's last word on a session whose program has ended: no longer
  // live, so a registration that comes too late drops it; its releases run.
  void mark_ended();
  // True once a stop was asked for, so the reader knows the exit was ours; the
  // reader sets it too once the program has ended, which ends the watchdog.
  bool killed() const { return killed_->load(); }
  const SharedFlag& killed_flag() const { return killed_; }
  // Set by the time-out watchdog when it stops the session.
  const SharedFlag& timed_out_flag() const { return timed_out_; }
  // Set when the application's quit is what stops the session, so its end is
  // recorded as one the builder did not ask for.
  const SharedFlag& ended_with_app_flag() const { return ended_with_app_; }
  // Whole seconds since the Unix epoch of the latest output (0 before the
  // epoch); set at creation, the reader thread overwrites it.
  const SharedSeconds& last_output_time() const { return last_output_time_; }
  // The agent's latest progress (spawn, then each completed phase): the
  // watchdog's idle measure.
  const SharedSeconds& last_progress_time() const { return last_progress_time_; }

  // Something the session's agent holds while it runs (its MCP configuration
  // and token, its settings file), let go once: when the session is stopped
  // or has ended, at the latest when it is dropped; never under the session's
  // lock. Given to a session that is over, it is let go at once.
  void hold_until_released(std::function<void()> release);
  // Something that must stay held while the agent's program may still run (a
  // claim that keeps another window from starting an agent beside it): a stop
  // keeps it through the program's grace; let go once the program has ended,
  // at the latest when the session is dropped. Given to a session whose
  // program has ended, it is let go at once.
  void hold_until_ended(std::function<void()> release);
  // The agent's program has ended (its reader saw it go): what was held until
  // then is let go, before the end is decided and reported.
  void program_ended();

  // -- The run terminal's output history (null for agents) --
  // Given once by the run terminal's spawn, before the session is shared.
  const std::shared_ptr<RunHistory>& run_history() const { return run_history_; }
  void set_run_history(std::shared_ptr<RunHistory> history) { run_history_ = std::move(history); }
  // -- end of the run terminal's output history --

 private:
  friend void stop_session(PtySession& session);
  friend void stop_session_for_exit(PtySession& session);
  friend void kill_session_now(PtySession& session);
  friend Result<void> teardown_session_for_destroy(std::shared_ptr<PtySession> session,
                                                   std::chrono::milliseconds limit);
  friend Result<void> kill_session_tree(PtySession& session, std::chrono::milliseconds limit);
  // Under the session's lock: whether it was live; then it is stopped, killed
  // and without its system-prompt file. Its releases move to `released`, to be
  // run once the lock is let go.
  bool mark_stopped_locked(std::vector<std::function<void()>>& released);

  const std::string session_id_;
  const std::string task_id_;
  const std::string stage_;
  const SessionLaunch launch_;
  const std::int64_t started_at_secs_;
  const std::uint64_t start_order_;
  const std::string started_at_;
  const std::shared_ptr<SessionProcess> process_;
  const SharedFlag killed_;
  const SharedFlag timed_out_;
  const SharedFlag ended_with_app_;
  const SharedSeconds last_output_time_;
  const SharedSeconds last_progress_time_;
  const std::shared_ptr<SessionWriter> writer_;

  // The session's own lock; taken after the manager's, never before.
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> system_prompt_file_;
  std::vector<std::function<void()>> releases_;
  std::vector<std::function<void()>> held_until_ended_;
  bool program_ended_ = false;
  SessionState state_ = SessionState::live;

  // -- The run terminal's output history --
  std::shared_ptr<RunHistory> run_history_;
};

// Stops a live session once: removes its temporary system-prompt file, marks
// it killed, asks an agent's tree to end (the tree is killed after the grace
// period) or kills the run terminal's tree at once, and marks it stopped. A
// session no longer live is left alone. Returns without waiting for the process.
void stop_session(PtySession& session);

// As stop_session, for the application's quit: a session still live and not
// already asked to stop is marked as ended with the application first.
void stop_session_for_exit(PtySession& session);

// As stop_session, but the tree is killed at once whatever the session: for a
// session that cannot be registered.
void kill_session_now(PtySession& session);

// Kills a live session that has been removed from the manager, waiting at most
// `limit` for its whole tree to be gone; the error says the death was not
// confirmed. A session no longer live answers success at once.
Result<void> teardown_session_for_destroy(std::shared_ptr<PtySession> session, std::chrono::milliseconds limit);

// Kills the session's whole tree whatever its state and waits at most `limit`
// for it to be gone: at the application's exit nothing else would end it.
Result<void> kill_session_tree(PtySession& session, std::chrono::milliseconds limit);

}  // namespace korvane::pty
