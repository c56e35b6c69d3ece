// Tool name and arguments come from params only when params is an object.
#include "mcp/rpc/tool_methods.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "mcp/rpc/free_object.h"
#include "mcp/rpc/rpc_answer.h"

namespace korvane::mcp {
namespace {

nlohmann::json tool_arguments(const std::optional<nlohmann::json>& params) {
  if (!params || !params->is_object()) return nlohmann::json::object();
  auto found = params->find("arguments");
  if (found == params->end()) return nlohmann::json::object();
  return *found;
}

}  // namespace

JsonRpcResponse handle_tools_list(const JsonRpcRequest& request, const Caller& caller, McpDispatcher& dispatcher) {
  JsonRpcResponse answer = result_answer(request, nullptr);
  // The listing's kept text stands in for the result object.
  answer.result.reset();
  answer.result_text = dispatcher.tools_list_text(caller);
  // The agent's first turn is held until now; the hook gives the answer time to arrive.
  if (caller.access.access == Access::agent && caller.access.agent) {
    if (caller.access.agent->tools_listed) caller.access.agent->tools_listed->mark();
    if (caller.access.agent->activity) caller.access.agent->activity->tools_were_listed();
  }
  return answer;
}

nlohmann::ordered_json tool_call_result(const ToolOutcome& outcome) {
  if (!outcome) {
    auto item = free_value(nlohmann::json{{"type", "text"}, {"text", outcome.error()}});
    return free_object({{"content", nlohmann::ordered_json::array({std::move(item)})}, {"isError", true}});
  }
  auto items = nlohmann::ordered_json::array();
  for (const auto& item : *outcome) items.push_back(to_ordered(item));
  return free_object({{"content", std::move(items)}});
}

bool answer_tools_call_at_once(const JsonRpcRequest& request, const Caller& caller, McpDispatcher& dispatcher,
                               AnswerDone& done) {
  if (caller.access.read_only()) return false;
  const ToolCall call{params_text(request, "name"), tool_arguments(request.params), caller};
  std::optional<ToolOutcome> outcome = dispatcher.call_tool_at_once(call);
  if (!outcome) return false;
  // Begun and ended at once: the stage page still sees the agent at work.
  if (caller.access.access == Access::agent && caller.access.agent && caller.access.agent->activity) {
    const auto now = std::chrono::system_clock::now();
    auto& activity = *caller.access.agent->activity;
    activity.call_began(call.name, now);
    activity.call_ended(call.name, now, *outcome ? std::nullopt : std::optional<std::string>(outcome->error()));
  }
  done(result_answer(request, tool_call_result(*outcome)));
  return true;
}

void handle_tools_call(const JsonRpcRequest& request, const Caller& caller, McpDispatcher& dispatcher,
                       AsyncRuntime& runtime, AnswerDone done) {
  if (caller.access.read_only()) {
    done(error_answer(request, kInternalError, std::string(kToolAuthenticationRequired)));
    return;
  }
  ToolCall call{params_text(request, "name"), tool_arguments(request.params), caller};
  // The agent's activity is what the stage page tells a working run from a stalled one by.
  std::shared_ptr<agent_tokens::AgentActivity> activity =
      caller.access.access == Access::agent && caller.access.agent ? caller.access.agent->activity : nullptr;
  if (activity) activity->call_began(call.name, std::chrono::system_clock::now());
  dispatcher.call_tool(
      std::move(call), runtime,
      [request, done = std::move(done), activity, tool = params_text(request, "name")](ToolOutcome outcome) mutable {
        if (activity)
          activity->call_ended(tool, std::chrono::system_clock::now(),
                               outcome ? std::nullopt : std::optional<std::string>(outcome.error()));
        done(result_answer(request, tool_call_result(outcome)));
      });
}

}  // namespace korvane::mcp
