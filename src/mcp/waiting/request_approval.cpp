// korvane_request_approval: asks the builder to allow an action and waits,
// without a time limit, for mcp_respond_approval.
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "base/ids.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/waiting/answer_wait.h"
#include "mcp/tools/tool_arguments.h"
#include "mcp/waiting/waiting_call.h"
#include "mcp/waiting/waiting_texts.h"
#include "mcp/waiting/waiting_tools.h"

namespace korvane::mcp {

// Builds a handler that validates the arguments, registers a pending approval under a new id,
// shows the request in the front end and then returns without blocking. The id ties the emitted
// event to the registered receiver, whose outcome later reaches the callback that answers the
// call. Each early return answers the call first, so the agent gets a reply on those paths too.
WaitingToolHandler request_approval_tool() {
  return [](WaitingToolCall call, ToolDone done) {
    constexpr std::array<std::string_view, 4> kRequired{"task_id", "action", "description", "risk_level"};
    std::array<std::string, 4> values;
    // Stops at the first missing name in array order, so an empty call reports task_id. The
    // positions matter, as the values are read back by index below.
    for (std::size_t i = 0; i < kRequired.size(); ++i) {
      auto value = required_string_arg(call.arguments, kRequired[i]);
      if (!value) return done(fail(value.error()));
      values[i] = std::move(*value);
    }
    const std::string& task_id = values[0];
    std::string action = values[1];
    std::string context = optional_string_arg(call.arguments, "context").value_or("");
    auto state = waiting_call_state(call, done);
    if (!state) return;

    std::string request_id = new_ulid();
    // Registered before the event goes out, so that even an immediate answer finds its entry.
    auto receiver = state->register_pending_approval(request_id);
    if (!receiver) return done(fail(receiver.error()));
    emit_to_frontend(call.app, "mcp:approval-request",
                     nlohmann::json{{"requestId", request_id},
                                    {"taskId", task_id},
                                    {"action", action},
                                    {"description", values[2]},
                                    {"riskLevel", values[3]},
                                    {"context", context}});

    std::weak_ptr<state::AppState> weak = state;
    wait_for_answer<state::ApprovalAnswer>(
        *call.runtime, std::move(*receiver), std::nullopt, call.caller.abandoned,
        [weak, request_id, action, done = std::move(done)](WaitOutcome<state::ApprovalAnswer> outcome) mutable {
          switch (outcome.end) {
            case WaitEnd::answered: return done(tool_text_result(approval_answer_text(action, *outcome.answer)));
            case WaitEnd::abandoned:
              // Here the request is still pending when the wait ends, so its entry is taken out by
              // id before the agent is answered.
              withdraw_pending(weak, [&](state::AppState& s) { s.cancel_pending_approval(request_id); });
              return done(fail(std::string(kWaitAbandonedText)));
            case WaitEnd::closed:
            // No limit is passed to this wait, so timed_out cannot occur; it is listed to cover
            // every WaitEnd.
            case WaitEnd::timed_out: return done(fail("Approval request was cancelled"));
          }
        });
  };
}

}  // namespace korvane::mcp
