// The terminal manager's session map.
#include "store/pty_manager/pty_manager.h"

#include <string>
#include <utility>

#include "agents/pty/pty_session.h"
#include "agents/pty/task_session_stopping.h"

namespace korvane::pty {

// Keeps sessions by id, and beside them a short queue of run histories that outlive their
// sessions. A session enters through the limit check and leaves by id or by identity; leaving the
// map does not stop it. An unknown id is an error here, but a null from the removal and history
// lookups.
Result<std::shared_ptr<PtySession>> PtyManager::get_session(std::string_view session_id) const {
  auto found = sessions_.find(session_id);
  if (found == sessions_.end()) return fail("Session not found: " + std::string(session_id));
  return found->second;
}

// Reads each state under that session's own lock, so a caller must not already hold one.
std::size_t PtyManager::count_live_sessions() const {
  std::size_t live = 0;
  for (const auto& [id, session] : sessions_)
    if (session->state() == SessionState::live) ++live;
  return live;
}

// Stopped sessions still in the map do not count: with a limit of 4, three live and two stopped
// ones leave room for one more.
Result<void> PtyManager::insert_session_with_limit(std::shared_ptr<PtySession> session) {
  std::size_t live = count_live_sessions();
  if (live >= max_sessions_) {
    // Nobody will ever stop a session that is not registered: its tree ends now.
    kill_session_now(*session);
    return fail("Concurrency limit reached: " + std::to_string(live) + "/" + std::to_string(max_sessions_) +
                " PTY sessions active");
  }
  std::string id = session->session_id();
  sessions_.insert_or_assign(std::move(id), std::move(session));
  session_stopping_ = &task_session_stopping();
  return {};
}

std::shared_ptr<PtySession> PtyManager::remove_session(std::string_view session_id) {
  auto found = sessions_.find(session_id);
  if (found == sessions_.end()) return nullptr;
  auto session = std::move(found->second);
  sessions_.erase(found);
  return session;
}

// Compares the pointer as well as the id, so a newer session registered under the same id stays.
void PtyManager::remove_if_held(const std::shared_ptr<PtySession>& session) {
  auto found = sessions_.find(session->session_id());
  if (found != sessions_.end() && found->second == session) sessions_.erase(found);
}

void PtyManager::keep_ended_history(std::string session_id, std::shared_ptr<const RunHistory> history) {
  if (!history) return;
  // Dropping an earlier entry with this id keeps ids unique and moves the id to the newest end;
  // the trim below takes the oldest from the front.
  std::erase_if(ended_histories_, [&](const auto& kept) { return kept.first == session_id; });
  ended_histories_.emplace_back(std::move(session_id), std::move(history));
  while (ended_histories_.size() > kEndedAgentHistoriesKept) ended_histories_.pop_front();
}

std::shared_ptr<const RunHistory> PtyManager::ended_history(std::string_view session_id) const {
  for (const auto& [id, history] : ended_histories_)
    if (id == session_id) return history;
  return nullptr;
}

}  // namespace korvane::pty
