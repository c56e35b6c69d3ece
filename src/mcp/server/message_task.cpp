// A message that reaches the dispatcher runs on the blocking pool straight from its
// POST and its answer goes from there into the queue of the session the POST found:
// no step between them waits for a turn on the server's own threads, which on a busy
// machine is where a round trip's time goes. The others, and a tool call the
// dispatcher answers from what it keeps, are answered on the POST's own thread
// before its 202: no hand-off at all.
#include "mcp/server/message_task.h"

#include "base/asio.h"

#include <string>

#include "mcp/rpc/rpc_answer.h"
#include "mcp/rpc/rpc_methods.h"
#include "mcp/rpc/tool_methods.h"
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

// The methods whose answer the dispatcher gives (and may take its time over); every other
// method is answered from what the server itself holds.
bool reaches_dispatcher(const JsonRpcRequest& request) {
  const std::string& method = request.method;
  return method == "tools/call" || method == "tools/list" || method == "resources/list" || method == "resources/read";
}

}  // namespace

void spawn_message_task(std::shared_ptr<ServerCore> core, McpClientSession session, AnswerSlots::Slot slot,
                        RequestAccess access, JsonRpcRequest request) {
  // A stream that ends closes its queue before its session leaves the registry, so
  // the queue found before the 202 drops the answer of a stream gone meanwhile just
  // as a second look-up would. A notification's answer goes nowhere.
  std::shared_ptr<AnswerQueue> queue = expects_answer(request) ? session.sender : nullptr;
  Caller caller = caller_for(session, std::move(access));
  // The slot taken for it means the queue has room: the answer is queued (or handed
  // to the waiting stream) at once, or dropped when the stream has ended.
  AnswerDone queue_answer = [queue = std::move(queue), slot = std::move(slot)](JsonRpcResponse answer) mutable {
    if (queue) (void)queue->try_send(QueuedAnswer{std::move(answer), std::move(slot)});
  };
  // Answered at once on the connection's own thread: a trip to the pool and back would
  // cost two thread wake-ups, more than the answer itself on a busy machine.
  if (!reaches_dispatcher(request))
    return carry_out_method(request, caller, *core->dispatcher, core->runtime, std::move(queue_answer));
  if (request.method == "tools/call" && answer_tools_call_at_once(request, caller, *core->dispatcher, queue_answer))
    return;
  // Live work until its answer is queued, so that a stop waits for it.
  auto live = std::make_shared<LiveWork::Entry>(core->live.add({}));
  auto& pool = core->runtime.blocking_pool();
  asio::post(pool, [core = std::move(core), request = std::move(request), caller = std::move(caller),
                    queue_answer = std::move(queue_answer), live = std::move(live)]() mutable {
    // A waiting tool may answer long after: the server's core stays alive with the answer.
    AnswerDone done = [core, queue_answer = std::move(queue_answer),
                       live = std::move(live)](JsonRpcResponse answer) mutable {
      queue_answer(std::move(answer));
      live.reset();
    };
    carry_out_method(request, caller, *core->dispatcher, core->runtime, std::move(done));
  });
}

}  // namespace korvane::mcp
