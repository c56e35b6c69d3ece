// PtyManager: every terminal session of the program by session id, and the
// cap on how many may be live at once. It lives behind the application
// state's `pty_manager` lock; nothing here locks on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "store/pty_manager/task_session_stopping.h"

namespace korvane::pty {

class PtySession;
class RunHistory;

// How many ended agents' output the manager keeps for a page opened after their end.
inline constexpr std::size_t kEndedAgentHistoriesKept = 16;

class PtyManager {
 public:
  using SessionMap = std::map<std::string, std::shared_ptr<PtySession>, std::less<>>;

  explicit PtyManager(std::uint32_t max_sessions) : max_sessions_(max_sessions) {}

  std::uint32_t max_sessions() const { return max_sessions_; }
  const SessionMap& sessions() const { return sessions_; }
  // None until a session was put in: a manager that never held one has none to stop.
  const TaskSessionStopping* session_stopping() const { return session_stopping_; }

  // The session, or "Session not found: <id>".
  Result<std::shared_ptr<PtySession>> get_session(std::string_view session_id) const;

  std::size_t count_live_sessions() const;

  // Registers the session while fewer than the cap are live (replacing and
  // dropping a session of the same id); otherwise kills its tree at once, drops
  // it and fails with "Concurrency limit reached: <live>/<max> PTY
  // sessions active".
  Result<void> insert_session_with_limit(std::shared_ptr<PtySession> session);

  // Takes the session out of the map; null when it was not there.
  std::shared_ptr<PtySession> remove_session(std::string_view session_id);

  // Takes this very session out of the map, and nothing when the map now holds
  // another session under its id.
  void remove_if_held(const std::shared_ptr<PtySession>& session);

  // What an ended agent printed, kept after its session has left the map so a page
  // reloaded after the end still shows it: the newest kEndedAgentHistoriesKept,
  // the oldest dropped first. The run terminal keeps no history past its end.
  void keep_ended_history(std::string session_id, std::shared_ptr<const RunHistory> history);
  // The kept history of an ended session; null when none is kept.
  std::shared_ptr<const RunHistory> ended_history(std::string_view session_id) const;

 private:
  std::uint32_t max_sessions_;
  SessionMap sessions_;
  std::deque<std::pair<std::string, std::shared_ptr<const RunHistory>>> ended_histories_;
  const TaskSessionStopping* session_stopping_ = nullptr;
};

}  // namespace korvane::pty
