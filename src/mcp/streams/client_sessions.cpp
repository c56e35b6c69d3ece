// Session set-up from the stream's query and token, and the registry's map.
#include "mcp/streams/client_sessions.h"

#include "base/utf8.h"

namespace korvane::mcp {

// Builds the record of a newly opened stream and keeps such records in a map behind one mutex. The
// queue, slots and abandon signal are held by shared pointers, so the copy that find returns still
// acts on the stream's own ones.
McpClientSession open_client_session(const std::optional<std::string>& role, const std::optional<std::string>& stage,
                                     const RequestAccess& access) {
  McpClientSession session;
  session.sender = AnswerQueue::create(kAnswerQueueCapacity);
  session.room = AnswerSlots::create(kAnswerQueueCapacity);
  session.abandoned = AbandonSignal::create();
  // The token's binding decides here alone: role and stage from the query are not looked at.
  if (access.access == Access::agent && access.agent) {
    session.is_agent = true;
    session.stage = access.agent->stage;
    session.agent = access.agent;
    return session;
  }
  session.is_agent = role && *role == "agent";
  if (stage) {
    std::string_view trimmed = trim_white_space(*stage);
    if (!trimmed.empty()) session.stage = std::string(trimmed);
  }
  return session;
}

void ClientSessions::insert(std::string id, McpClientSession session) {
  std::lock_guard held(mutex_);
  sessions_.insert_or_assign(std::move(id), std::move(session));
}

std::optional<McpClientSession> ClientSessions::find(std::string_view id) const {
  const std::string key(id);
  std::lock_guard held(mutex_);
  auto found = sessions_.find(key);
  if (found == sessions_.end()) return std::nullopt;
  return found->second;
}

void ClientSessions::erase(std::string_view id) {
  const std::string key(id);
  std::lock_guard held(mutex_);
  sessions_.erase(key);
}

std::size_t ClientSessions::size() const {
  std::lock_guard held(mutex_);
  return sessions_.size();
}

std::size_t ClientSessions::answers_owed() const {
  std::lock_guard held(mutex_);
  std::size_t owed = 0;
  // Takes each session's slot mutex while the registry's is held, so code holding a slot mutex
  // must not call into the registry. A session inserted without a room would break this loop.
  for (const auto& [id, session] : sessions_) owed += session.room->taken();
  return owed;
}

}  // namespace korvane::mcp
