// A message runs on the blocking pool straight from its POST and its answer goes
// from there into the queue of the session the POST found: no step between them
// waits for a turn on the server's own threads, which on a busy machine is where
// a round trip's time goes.
#include "mcp/server/message_task.h"

#include "base/asio.h"

#include "mcp/rpc/rpc_answer.h"
#include "mcp/rpc/rpc_methods.h"
#include "mcp/server/server_core.h"

namespace korvane::mcp {
namespace {

namespace asio = boost::asio;

// The request's token decides first: an agent's token makes the request that
// agent's, whatever session it names. Otherwise the session's own marks count.
Caller caller_for(const McpClientSession& session, RequestAccess access) {
  Caller caller;
  if (access.access == Access::agent && access.agent) {
    caller.is_agent = true;
    caller.stage = access.agent->stage;
  } else {
    caller.is_agent = session.is_agent;
    caller.stage = session.stage;
  }
  caller.abandoned = session.abandoned;
  caller.access = std::move(access);
  return caller;
}

}  // namespace

void spawn_message_task(std::shared_ptr<ServerCore> core, McpClientSession session, AnswerSlots::Slot slot,
                        RequestAccess access, JsonRpcRequest request) {
  // A stream that ends closes its queue before its session leaves the registry, so
  // the queue found before the 202 drops the answer of a stream gone meanwhile just
  // as a second look-up would. A notification's answer goes nowhere.
  std::shared_ptr<AnswerQueue> queue = expects_answer(request) ? session.sender : nullptr;
  Caller caller = caller_for(session, std::move(access));
  // Live work until its answer is queued, so that a stop waits for it.
  auto live = std::make_shared<LiveWork::Entry>(core->live.add({}));
  auto& pool = core->runtime.blocking_pool();
  asio::post(pool, [core = std::move(core), request = std::move(request), caller = std::move(caller),
                    queue = std::move(queue), slot = std::move(slot), live = std::move(live)]() mutable {
    // A waiting tool may answer long after: the server's core stays alive with the answer.
    AnswerDone done = [core, queue = std::move(queue), slot = std::move(slot),
                       live = std::move(live)](JsonRpcResponse answer) mutable {
      // The slot taken for it means the queue has room: the answer is queued (or
      // handed to the waiting stream) at once, or dropped when the stream has ended.
      if (queue) (void)queue->try_send(QueuedAnswer{std::move(answer), std::move(slot)});
      live.reset();
    };
    carry_out_method(request, caller, *core->dispatcher, core->runtime, std::move(done));
  });
}

}  // namespace korvane::mcp
