// korvane_propose_backlog_items: offers backlog items to the builder and waits
// a short while for mcp_respond_proposal. A wait that ends unanswered (time
// limit, or the agent's session gone) writes nothing: the proposal stays open
// in the review surface, and only what the builder keeps there, when the
// builder saves, becomes backlog items (and is groomed).
#include <cstddef>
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
namespace {

nlohmann::json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

WaitingToolHandler propose_backlog_items_tool(std::chrono::milliseconds limit) {
  return [limit](WaitingToolCall call, ToolDone done) {
    auto origin = required_string_arg(call.arguments, "origin");
    if (!origin) return done(fail(origin.error()));
    auto agent = required_string_arg(call.arguments, "agent");
    if (!agent) return done(fail(agent.error()));
    auto items = check_proposal_items(call.arguments);
    if (!items) return done(fail(items.error()));
    auto state = waiting_call_state(call, done);
    if (!state) return;

    std::string request_id = new_ulid();
    auto receiver = state->register_pending_proposal(request_id);
    if (!receiver) return done(fail(receiver.error()));
    const std::size_t proposed = items->size();
    emit_to_frontend(
        call.app, "mcp:propose-backlog-items",
        nlohmann::json{{"requestId", request_id},
                       {"origin", *origin},
                       {"taskId", text_or_null(optional_string_arg(call.arguments, "task_id"))},
                       {"chatSessionId", text_or_null(optional_string_arg(call.arguments, "chat_session_id"))},
                       {"agent", *agent},
                       {"stage", text_or_null(optional_string_arg(call.arguments, "stage"))},
                       {"reason", optional_string_arg(call.arguments, "reason").value_or("")},
                       {"items", std::move(*items)}});

    std::weak_ptr<state::AppState> weak = state;
    wait_for_answer<state::ProposalAnswer>(
        *call.runtime, std::move(*receiver), limit, call.caller.abandoned,
        [weak, request_id, proposed, done = std::move(done)](WaitOutcome<state::ProposalAnswer> outcome) mutable {
          if (outcome.end == WaitEnd::answered) return done(tool_text_result(proposal_answer_text(*outcome.answer)));
          withdraw_pending(weak, [&](state::AppState& s) { s.cancel_pending_proposal(request_id); });
          switch (outcome.end) {
            case WaitEnd::timed_out:
            case WaitEnd::abandoned: return done(tool_text_result(proposal_queued_text(proposed)));
            case WaitEnd::answered:
            case WaitEnd::closed: return done(fail("Proposal was cancelled"));
          }
        });
  };
}

}  // namespace korvane::mcp
