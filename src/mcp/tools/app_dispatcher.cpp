// A call owns what it holds (the write count, the task's lock guard, the
// answer) in one record, so every way out gives them back in the same order:
// lock first, then count, then the answer. A wait for the lock is a queued
// completion, not a blocked thread; the lock and the abandonment race for the
// record and the loser finds it gone.
#include "mcp/tools/app_dispatcher.h"

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/asio.h"

#include "mcp/tools/agent_call_checks.h"
#include "mcp/tools/stage_ownership.h"
#include "mcp/tools/tool_arguments.h"
#include "agents/mcp_config/tool_sets.h"
#include "mcp/tools/tool_table.h"
#include "mcp/tools/write_call_count.h"
#include "store/state/async_mutex.h"
#include "store/state/async_runtime.h"
#include "store/state/state.h"

namespace korvane::mcp {

namespace asio = boost::asio;

struct AppDispatcher::CallInFlight {
  std::shared_ptr<state::AppState> state;  // keeps the counter alive
  ToolCall call;
  ToolDone done;
  WriteCallCount write_count;
  std::optional<AsyncMutex::Guard> task_lock;

  CallInFlight(std::shared_ptr<state::AppState> state, ToolCall call, ToolDone done)
      : state(std::move(state)), call(std::move(call)), done(std::move(done)) {}
  CallInFlight(const CallInFlight&) = delete;
  CallInFlight& operator=(const CallInFlight&) = delete;
  // A waiting tool that drops its answer unsent still answers the client.
  ~CallInFlight() {
    if (done) finish(fail("Tool call ended without an answer: " + call.name));
  }

  void finish(ToolOutcome outcome) {
    task_lock.reset();
    write_count.release();
    if (auto answer = std::exchange(done, nullptr)) answer(std::move(outcome));
  }
};

namespace {

using CallPtr = std::unique_ptr<AppDispatcher::CallInFlight>;

constexpr std::string_view kAbandoned = "Tool call abandoned: the client went away";

// Whichever comes first, the task's lock or the abandonment, takes the call.
struct LockWait {
  std::mutex mutex;
  CallPtr call;

  CallPtr take() {
    std::lock_guard held(mutex);
    return std::move(call);
  }
  bool taken() {
    std::lock_guard held(mutex);
    return call == nullptr;
  }
};

// Handlers return their failures; a throw is still answered, and gives back
// the call's lock and count like any other way out.
ToolOutcome run_handler(const ToolHandler& handler, const platform::AppHandlePtr& app, const ToolCall& call) {
  try {
    return handler(app, call.arguments);
  } catch (const std::exception& error) {
    return fail("Tool " + call.name + " failed: " + error.what());
  } catch (...) {
    return fail("Tool " + call.name + " failed");
  }
}

}  // namespace

AppDispatcher::AppDispatcher(platform::AppHandlePtr app, ToolTable tools, AppDispatcherParts parts)
    : app_(std::move(app)), tools_(std::move(tools)), parts_(std::move(parts)) {}

std::vector<McpToolDefinition> AppDispatcher::list_tools(const Caller& caller) {
  return parts_.list_tools ? parts_.list_tools(caller) : nothing_.list_tools(caller);
}

std::shared_ptr<const std::string> AppDispatcher::tools_list_text(const Caller& caller) {
  return parts_.tools_list_text ? parts_.tools_list_text(caller) : McpDispatcher::tools_list_text(caller);
}

std::vector<McpResource> AppDispatcher::list_resources() {
  return parts_.list_resources ? parts_.list_resources() : nothing_.list_resources();
}

Result<McpContent> AppDispatcher::read_resource(std::string_view uri, const Caller& caller) {
  return parts_.read_resource ? parts_.read_resource(app_, uri, caller) : nothing_.read_resource(uri, caller);
}

void AppDispatcher::call_tool(ToolCall call, AsyncRuntime& runtime, ToolDone done) {
  auto state = app_ ? app_->state<state::AppState>() : nullptr;
  if (!state) return done(fail(std::string(kNoApplicationState)));
  // An agent's own token is checked at the door: a refused call counts for nothing and waits for no lock.
  if (auto refusal = bound_agent_refusal(call.name, call.arguments, call.caller.access))
    return done(fail(std::move(*refusal)));
  if (auto refusal = project_switch_refusal(call.caller.access, *state)) return done(fail(std::move(*refusal)));

  auto in_flight = std::make_unique<CallInFlight>(state, std::move(call), std::move(done));
  const std::string& name = in_flight->call.name;
  if (is_write_tool(name)) in_flight->write_count = WriteCallCount(state->write_calls_in_flight);
  if (takes_task_lock(name)) {
    if (auto task_id = optional_string_arg(in_flight->call.arguments, "task_id")) {
      auto mutex = state->lock_for_task(*task_id);
      if (!mutex) return in_flight->finish(fail(mutex.error()));
      return wait_for_task_lock(std::move(*mutex), std::move(in_flight), runtime);
    }
  }
  run_call(std::move(in_flight), runtime);
}

std::optional<ToolOutcome> AppDispatcher::call_tool_at_once(const ToolCall& call) {
  const auto entry = tools_.find(call.name);
  if (entry == tools_.end() || !entry->second.kept || !entry->second.handler) return std::nullopt;
  if (takes_task_lock(call.name) || is_write_tool(call.name)) return std::nullopt;
  if (call.caller.is_agent && (is_stage_bound_tool(call.name) || context_tool_refusal(call.name, call.caller.stage)))
    return std::nullopt;
  auto state = app_ ? app_->state<state::AppState>() : nullptr;
  if (!state || bound_agent_refusal(call.name, call.arguments, call.caller.access) ||
      project_switch_refusal(call.caller.access, *state))
    return std::nullopt;
  try {
    return entry->second.kept(app_, call.arguments);
  } catch (...) {
    // The ordinary handler answers, or says what failed.
    return std::nullopt;
  }
}

void AppDispatcher::wait_for_task_lock(std::shared_ptr<AsyncMutex> mutex, CallPtr call, AsyncRuntime& runtime) {
  std::shared_ptr<AbandonSignal> abandoned = call->call.caller.abandoned;
  if (!abandoned) abandoned = AbandonSignal::create();
  auto wait = std::make_shared<LockWait>();
  wait->call = std::move(call);
  const std::uint64_t abandon_id = abandoned->on_abandon([wait] {
    if (auto call = wait->take()) call->finish(fail(std::string(kAbandoned)));
  });
  if (wait->taken()) return;  // the client had gone already

  // The guard arrives on a blocking-pool thread, where the checks and the handler run.
  auto on_locked = [self = shared_from_this(), wait, abandoned, abandon_id, &runtime](AsyncMutex::Guard guard) {
    auto call = wait->take();
    if (!call) return;  // abandoned meanwhile: dropping the guard hands the lock on
    abandoned->withdraw(abandon_id);
    // Lock order: the task's lock is held through the handler; the keyed file
    // locks and AppState members' locks the handler takes come under it.
    call->task_lock.emplace(std::move(guard));
    self->run_call(std::move(call), runtime);
  };
  mutex->async_lock(asio::bind_executor(runtime.blocking_pool().get_executor(), std::move(on_locked)));
}

void AppDispatcher::run_call(CallPtr call, AsyncRuntime& runtime) {
  const ToolCall& tool = call->call;
  if (tool.caller.is_agent) {
    if (is_stage_bound_tool(tool.name)) {
      if (auto owned = check_stage_ownership(app_, tool.name, tool.arguments, tool.caller.stage); !owned)
        return call->finish(fail(owned.error()));
    }
    if (auto refusal = context_tool_refusal(tool.name, tool.caller.stage)) return call->finish(fail(*refusal));
  }

  auto entry = tools_.find(tool.name);
  if (entry == tools_.end() || (!entry->second.handler && !entry->second.waiting))
    return call->finish(fail(tool_not_implemented(tool.name)));
  if (entry->second.waiting) {
    WaitingToolCall waiting{app_, tool.arguments, tool.caller, &runtime};
    const WaitingToolHandler& handler = entry->second.waiting;
    try {
      handler(std::move(waiting),
              [call = std::move(call)](ToolOutcome outcome) mutable { call->finish(std::move(outcome)); });
    } catch (...) {
      // The answer was handed over with the call; if it went unsent, its record answers as it goes.
    }
    return;
  }
  call->finish(run_handler(entry->second.handler, app_, tool));
}

}  // namespace korvane::mcp
