// Argument decoding of the answer commands; the pending maps of the state and
// the backlog do the work.
#include "commands/answers/answer_commands.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/backlog/backlog_grooming.h"
#include "pipeline/backlog/backlog_proposal.h"
#include "base/codec/command_args.h"
#include "base/codec/json_emit.h"
#include "commands/answers/answered_proposals.h"
#include "commands/reply/command_reply.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

// Decodes three arguments for each command and passes them to whatever holds the waiting request,
// found by its id. Approvals and diagram checks settle an entry in the state and answer with null,
// while a proposal creates backlog items and answers with their JSON. Proposals also go through a
// memory of earlier answers, and grooming of the new items is queued only after that step is over.
constexpr std::array<std::string_view, 3> kAnswerCommands{"mcp_respond_approval", "mcp_respond_proposal",
                                                          "report_mermaid_validation"};

// The text argument `key` and the two that decide the answer, as one tuple of results.
template <class Second, class Third>
Result<std::tuple<std::string, Second, Third>> three_args(const codec::CommandArgs& args, std::string_view command,
                                                          std::string_view first, std::string_view second,
                                                          std::string_view third) {
  // The arguments are read in order and the first failure returns at once, so when several are bad
  // the error names the earliest.
  auto a = KORVANE_TRY(codec::command_arg<std::string>(args, first, command));
  auto b = KORVANE_TRY(codec::command_arg<Second>(args, second, command));
  auto c = KORVANE_TRY(codec::command_arg<Third>(args, third, command));
  return std::tuple{std::move(a), std::move(b), std::move(c)};
}

Result<void> respond_approval(state::AppState& state, const codec::CommandArgs& args, std::string_view command) {
  // The inner parentheses are needed: the comma between the template arguments would otherwise
  // split the macro's argument in two.
  auto [id, approved, reason] =
      KORVANE_TRY((three_args<bool, std::optional<std::string>>(args, command, "requestId", "approved", "reason")));
  return state.resolve_pending_approval(id, {approved, std::move(reason)});
}

Result<void> report_mermaid(state::AppState& state, const codec::CommandArgs& args, std::string_view command) {
  auto [id, ok, error] =
      KORVANE_TRY((three_args<bool, std::optional<std::string>>(args, command, "id", "ok", "error")));
  return state.resolve_pending_mermaid_validation(id, {ok, std::move(error)});
}

// The created items as compact JSON; a repeat of an answered proposal gets the first answer.
Result<std::string> respond_proposal(state::AppState& state, const platform::AppHandlePtr& app,
                                     const codec::CommandArgs& args, std::string_view command) {
  auto [id, provenance, items] =
      KORVANE_TRY((three_args<backlog::ProposalProvenance, std::vector<backlog::ProposalResolution>>(
          args, command, "requestId", "provenance", "items")));
  // Grooming launches agents: it waits until the memory's lock is let go.
  std::vector<std::string> to_groom;
  // The callback fills to_groom as a side effect. If it does not run, the list stays empty and
  // nothing is groomed again for that proposal.
  auto reply = answered_proposals(state).answer_once(id, [&]() -> Result<std::pair<std::string, bool>> {
    // The pair holds the reply text and whether anything was created: two new items give true, an
    // empty list gives false.
    auto created = KORVANE_TRY(backlog::respond_to_proposal(state, app, id, provenance, items, &to_groom));
    return std::pair{codec::to_compact(created), !created.empty()};
  });
  // This loop does not look at reply, so ids collected before a failure are still queued.
  for (const auto& item_id : to_groom) backlog::enqueue_grooming(app, item_id);
  return reply;
}

}  // namespace

bool dispatch_answer_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                             platform::InvokeReply& reply) {
  return dispatch_area_command<state::AppState>(app, request, reply, kAnswerCommands, ArgsErrorForm::named_quoted,
                                                [&](state::AppState& state, const codec::CommandArgs& args) {
                                                  const std::string& name = request.command;
                                                  if (name == "mcp_respond_approval")
                                                    return answer_null(reply, respond_approval(state, args, name));
                                                  if (name == "report_mermaid_validation")
                                                    return answer_null(reply, report_mermaid(state, args, name));
                                                  // The remaining name, mcp_respond_proposal, lands
                                                  // here without a test. Its result is already JSON
                                                  // text, hence answer_text where the others use
                                                  // answer_null.
                                                  answer_text(reply, respond_proposal(state, app, args, name));
                                                });
}

}  // namespace korvane::commands
