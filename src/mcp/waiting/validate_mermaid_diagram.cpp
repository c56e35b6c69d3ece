// korvane_validate_mermaid_diagram: has the front end render a diagram as the
// builder would see it, waiting a bounded time for report_mermaid_validation.
#include <string>

#include <nlohmann/json.hpp>

#include "base/ids.h"
#include "base/utf8.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/waiting/answer_wait.h"
#include "mcp/tools/tool_arguments.h"
#include "mcp/waiting/waiting_call.h"
#include "mcp/waiting/waiting_texts.h"
#include "mcp/waiting/waiting_tools.h"

namespace korvane::mcp {
namespace {

// Checks a Mermaid diagram by sending its source to the front end and turning the reply into a
// verdict text. The handler settles missing and blank sources at once, then registers a pending
// validation, emits the request under the same id and leaves the rest to the wait's callback. That
// callback separates a rendered verdict from a wait that ended without one.
constexpr std::string_view kMissingSource =
    "Missing required argument: provide the Mermaid diagram source as `source` (canonical) or `diagram` "
    "(accepted alias for `source`).";

}  // namespace

WaitingToolHandler validate_mermaid_diagram_tool(std::chrono::milliseconds limit) {
  return [limit](WaitingToolCall call, ToolDone done) {
    // A string `source` wins, even an empty one; `diagram` is its alias.
    auto source = optional_string_arg(call.arguments, "source");
    if (!source) source = optional_string_arg(call.arguments, "diagram");
    if (!source) return done(fail(std::string(kMissingSource)));
    // Blank source is answered before the state is looked up, so this verdict needs neither a
    // runtime nor a window.
    if (trim_white_space(*source).empty()) return done(mermaid_validation_text({MermaidVerdict::no_diagram, {}}));
    auto state = waiting_call_state(call, done);
    if (!state) return;

    std::string request_id = new_ulid();
    // The entry must exist before the event is emitted, or a quick reply would have nothing to
    // match.
    auto receiver = state->register_pending_mermaid_validation(request_id);
    if (!receiver) return done(fail(receiver.error()));
    emit_to_frontend(call.app, "mcp:validate-mermaid", nlohmann::json{{"id", request_id}, {"source", *source}});

    std::weak_ptr<state::AppState> weak = state;
    // Used for the message only and cut to whole seconds: a limit of 1500 ms still waits 1500 ms
    // but is reported as 1s.
    const auto limit_seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
    wait_for_answer<state::MermaidValidationAnswer>(
        *call.runtime, std::move(*receiver), limit, call.caller.abandoned,
        [weak, request_id, limit_seconds,
         done = std::move(done)](WaitOutcome<state::MermaidValidationAnswer> outcome) mutable {
          if (outcome.end == WaitEnd::answered)
            return done(mermaid_validation_text(mermaid_answer_outcome(*outcome.answer)));
          // Reached only by waits without an answer, so one withdrawal serves all the remaining
          // ends.
          withdraw_pending(weak, [&](state::AppState& s) { s.cancel_pending_mermaid_validation(request_id); });
          switch (outcome.end) {
            case WaitEnd::timed_out:
              return done(mermaid_validation_text(
                  {MermaidVerdict::could_not_validate, mermaid_no_window_reason(limit_seconds)}));
            // An abandoned wait is a failed call, whereas a timeout or a closed channel yields a
            // could_not_validate verdict.
            case WaitEnd::abandoned: return done(fail(std::string(kWaitAbandonedText)));
            case WaitEnd::answered:
            case WaitEnd::closed:
              return done(mermaid_validation_text(
                  {MermaidVerdict::could_not_validate, std::string(kMermaidChannelClosedReason)}));
          }
        });
  };
}

}  // namespace korvane::mcp
