// korvane_propose_backlog_items: offers backlog items to the builder and waits
// a short while for mcp_respond_proposal. A wait that ends unanswered (time
// limit, or the agent's session gone) keeps the items as pending backlog items,
// so nothing proposed is lost with a window closed later; the builder's answer
// in the review surface, when it comes, reviews those items.
#include <string>

#include <nlohmann/json.hpp>

#include "pipeline/backlog/backlog_proposal.h"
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

std::optional<std::string> text_field(const nlohmann::json& item, const char* key) {
  if (!item.is_object()) return std::nullopt;
  auto found = item.find(key);
  if (found == item.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::vector<std::string>> texts_field(const nlohmann::json& item, const char* key) {
  if (!item.is_object()) return std::nullopt;
  auto found = item.find(key);
  if (found == item.end() || !found->is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& entry : *found)
    if (entry.is_string()) texts.push_back(entry.get<std::string>());
  return texts;
}

// The agent's items as the builder's keeping them unchanged would give them;
// fields of the wrong kind are left out, as the review surface would.
std::vector<backlog::ProposalResolution> proposed_as_kept(const nlohmann::json& items) {
  std::vector<backlog::ProposalResolution> kept;
  for (const auto& item : items) {
    kept.push_back({.keep = true,
                    .title = text_field(item, "title"),
                    .description = text_field(item, "description"),
                    .type = text_field(item, "type"),
                    .epic = text_field(item, "epic"),
                    .module = text_field(item, "module"),
                    .size = text_field(item, "size"),
                    .labels = texts_field(item, "labels"),
                    .reason = text_field(item, "reason"),
                    .key = text_field(item, "key"),
                    .depends_on = texts_field(item, "depends_on")});
  }
  return kept;
}

// "task <id> (<stage> stage)", "chat <session id>": where the items came from.
std::string origin_descriptor(const nlohmann::json& arguments, const std::string& origin) {
  std::string text = origin;
  const auto from =
      origin == "chat" ? optional_string_arg(arguments, "chat_session_id") : optional_string_arg(arguments, "task_id");
  if (from) text += " " + *from;
  if (auto stage = optional_string_arg(arguments, "stage")) text += " (" + *stage + " stage)";
  return text;
}

ToolOutcome keep_unanswered(const std::weak_ptr<state::AppState>& weak_state,
                            const std::weak_ptr<platform::AppHandle>& weak_app, const std::string& request_id,
                            const backlog::ProposalProvenance& provenance,
                            std::vector<backlog::ProposalResolution> items) {
  auto state = weak_state.lock();
  if (!state) return fail(proposal_not_kept_text(kNoApplicationState));
  auto kept = backlog::keep_unanswered_proposal(*state, weak_app.lock(), request_id, provenance, std::move(items));
  if (!kept) return fail(proposal_not_kept_text(kept.error()));
  if (kept->answered) return tool_text_result(std::string(kProposalAnsweredAtTheEndText));
  std::vector<std::string> ids;
  for (const auto& item : kept->items) ids.push_back(item.id);
  return tool_text_result(proposal_kept_text(ids, kept->not_kept));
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
    backlog::ProposalProvenance provenance{*agent, origin_descriptor(call.arguments, *origin)};
    std::vector<backlog::ProposalResolution> as_kept = proposed_as_kept(*items);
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
    std::weak_ptr<platform::AppHandle> weak_app = call.app;
    wait_for_answer<state::ProposalAnswer>(
        *call.runtime, std::move(*receiver), limit, call.caller.abandoned,
        [weak, weak_app, request_id, provenance = std::move(provenance), as_kept = std::move(as_kept),
         done = std::move(done)](WaitOutcome<state::ProposalAnswer> outcome) mutable {
          if (outcome.end == WaitEnd::answered) return done(tool_text_result(proposal_answer_text(*outcome.answer)));
          withdraw_pending(weak, [&](state::AppState& s) { s.cancel_pending_proposal(request_id); });
          switch (outcome.end) {
            case WaitEnd::timed_out:
            case WaitEnd::abandoned:
              return done(keep_unanswered(weak, weak_app, request_id, provenance, std::move(as_kept)));
            case WaitEnd::answered:
            case WaitEnd::closed: return done(fail("Proposal was cancelled"));
          }
        });
  };
}

}  // namespace korvane::mcp
