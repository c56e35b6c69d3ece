// Client sessions: one per open event stream, in a registry for the whole
// server through which a posted message finds the stream that answers it.
// The registry's lock is held for one look-up or one change, never across a
// method or a wait for room in a queue. It is a plain lock: a fair hand-over to
// the next waiter would keep it held while that waiter waits for a thread to
// run on, and under load every look-up would queue behind that wait.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "mcp/streams/answer_slots.h"
#include "mcp/rpc/protocol_records.h"
#include "mcp/http/request_access.h"
#include "store/state/abandon_signal.h"
#include "store/state/bounded_channel.h"

namespace korvane::mcp {

// Answers not yet written to a client's stream; the back-pressure point. A
// session never owes more answers than this, so a send into its queue never
// waits: the wait is the POST's, for one of its slots.
inline constexpr std::size_t kAnswerQueueCapacity = 64;

struct QueuedAnswer {
  JsonRpcResponse answer;
  AnswerSlots::Slot slot;  // free again once the stream takes the answer out
};
using AnswerQueue = BoundedChannel<QueuedAnswer>;

struct McpClientSession {
  std::optional<std::string> stage;  // trimmed; none when missing or blank
  std::shared_ptr<AnswerQueue> sender;
  // Room for the answers the session is owed, kAnswerQueueCapacity of them.
  std::shared_ptr<AnswerSlots> room;
  bool is_agent = false;
  // The agent whose token opened the stream, when it was an agent's.
  std::optional<agent_tokens::AgentBinding> agent;
  // Fired when the stream ends, so the session's calls still waiting give up.
  std::shared_ptr<AbandonSignal> abandoned;
};

// The session a GET /sse opens: "agent" exactly marks an agent; a stream opened
// with an agent's token is that agent's, with the stage bound to the token.
McpClientSession open_client_session(const std::optional<std::string>& role, const std::optional<std::string>& stage,
                                     const RequestAccess& access);

// Each operation takes the lock for itself alone.
class ClientSessions {
 public:
  // An entry with the same id is replaced.
  void insert(std::string id, McpClientSession session);
  std::optional<McpClientSession> find(std::string_view id) const;
  void erase(std::string_view id);
  std::size_t size() const;
  // Slots taken across all sessions: answers queued or being worked out.
  std::size_t answers_owed() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, McpClientSession> sessions_;
};

}  // namespace korvane::mcp
