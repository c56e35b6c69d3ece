// The registry's lock is taken for one look-up at a time, never across the
// method nor across a wait.
#include "mcp/message_task.h"

#include "base/asio.h"

#include "mcp/rpc_answer.h"
#include "mcp/rpc_methods.h"
#include "mcp/server_core.h"
#include "state/posted_completion.h"

namespace korvane::mcp {
namespace {

namespace asio = boost::asio;

// The request's token decides first: an agent's token makes the request that
// agent's, whatever session it names. Otherwise the session's own marks count;
// a session that is not registered is nobody's agent and never abandoned.
Caller caller_for(const std::optional<McpClientSession>& session, RequestAccess access) {
  Caller caller;
  if (access.access == Access::agent && access.agent) {
    caller.is_agent = true;
    caller.stage = access.agent->stage;
  } else if (session) {
    caller.is_agent = session->is_agent;
    caller.stage = session->stage;
  }
  if (session) caller.abandoned = session->abandoned;
  caller.access = std::move(access);
  return caller;
}

template <typename CompletionToken>
auto async_carry_out(std::shared_ptr<ServerCore> core, JsonRpcRequest request, Caller caller,
                     CompletionToken&& token) {
  return asio::async_initiate<CompletionToken, void(JsonRpcResponse)>(
      [](auto handler, std::shared_ptr<ServerCore> core, JsonRpcRequest request, Caller caller) {
        auto done = post_to_handler_executor<JsonRpcResponse>(std::move(handler));
        asio::post(core->runtime.blocking_pool(), [core, request = std::move(request), caller = std::move(caller),
                                                   done = std::move(done)]() mutable {
          carry_out_method(request, caller, *core->dispatcher, core->runtime, std::move(done));
        });
      },
      token, std::move(core), std::move(request), std::move(caller));
}

asio::awaitable<void> message_task(std::shared_ptr<ServerCore> core, std::string session_id,
                                   std::optional<McpClientSession> session, AnswerSlots::Slot slot,
                                   RequestAccess access, JsonRpcRequest request) {
  auto live = core->live.add({});
  const bool answered = expects_answer(request);
  // Named, not a temporary inside the co_await: g++ 12 would destroy it twice.
  Caller caller = caller_for(session, std::move(access));
  JsonRpcResponse answer = co_await async_carry_out(core, std::move(request), std::move(caller), asio::use_awaitable);
  if (!answered) co_return;
  auto current = co_await look_up_session(*core, session_id);
  if (!current) co_return;
  // False when the stream has ended meanwhile: the answer is dropped.
  QueuedAnswer queued{std::move(answer), std::move(slot)};
  (void)co_await current->sender->async_send(std::move(queued), asio::use_awaitable);
}

}  // namespace

asio::awaitable<std::optional<McpClientSession>> look_up_session(ServerCore& core, const std::string& session_id) {
  auto held = co_await core.sessions.mutex()->async_lock(asio::use_awaitable);
  co_return core.sessions.find(held, session_id);
}

void spawn_message_task(std::shared_ptr<ServerCore> core, std::string session_id,
                        std::optional<McpClientSession> session, AnswerSlots::Slot slot, RequestAccess access,
                        JsonRpcRequest request) {
  auto& io = core->runtime.io();
  asio::co_spawn(io,
                 message_task(std::move(core), std::move(session_id), std::move(session), std::move(slot),
                              std::move(access), std::move(request)),
                 asio::detached);
}

}  // namespace korvane::mcp
