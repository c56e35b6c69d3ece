// The exact texts of the waiting tools.
#include "mcp/waiting/waiting_texts.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "mcp/tools/tool_handler.h"

namespace korvane::mcp {
namespace {

// Turns the builder's and the front end's answers into the sentences an agent reads. The functions
// keep no state and do no waiting: the tools' callbacks hand them an answer, a count or a limit
// and pass the resulting text or outcome on.
constexpr std::string_view kDash = " \u2014 ";

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

std::string joined_ids(const std::vector<std::string>& ids) {
  std::string text;
  for (const auto& id : ids) {
    if (!text.empty()) text += ", ";
    text += id;
  }
  return text;
}

}  // namespace

std::string approval_answer_text(std::string_view action, const state::ApprovalAnswer& answer) {
  std::string text = answer.approved ? "Approved: " : "Denied: ";
  text += action;
  if (answer.approved) {
    // An approval drops an empty reason together with its dash, leaving just "Approved: " and the
    // action.
    if (answer.reason && !answer.reason->empty()) {
      text += kDash;
      text += *answer.reason;
    }
    return text;
  }
  text += kDash;
  // The default wording stands in only for an absent reason, not for an empty one.
  text += answer.reason ? *answer.reason : std::string("No reason provided");
  return text;
}

std::string proposal_answer_text(const state::ProposalAnswer& answer) {
  std::size_t dismissed = 0;
  std::vector<std::string> created;
  for (const auto& outcome : answer) {
    // A created outcome counts only when it carries an id, so the number reported equals the
    // number of ids listed.
    if (outcome.status == "created" && outcome.id) created.push_back(*outcome.id);
    if (outcome.status == "dismissed") ++dismissed;
  }
  if (created.empty()) {
    return "Proposal resolved: all " + std::to_string(dismissed) +
           " item(s) dismissed; nothing was added to the backlog.";
  }
  // Two created items with ids a and b plus one dismissed give "Proposal resolved: 2 item(s)
  // created (a, b), 1 dismissed."
  return "Proposal resolved: " + std::to_string(created.size()) + " item(s) created (" + joined_ids(created) + "), " +
         std::to_string(dismissed) + " dismissed.";
}

std::string proposal_queued_text(std::size_t proposed) {
  return std::to_string(proposed) +
         " item(s) queued for builder review in korvane. The review surface is open over the builder's active view; "
         "kept items are added to the backlog when the builder commits. You don't need to wait for the outcome.";
}

MermaidValidationOutcome mermaid_answer_outcome(const state::MermaidValidationAnswer& answer) {
  if (answer.ok) return {MermaidVerdict::valid, {}};
  // The sanitized copy serves only the blank test; the outcome carries the error as it was
  // received. An absent or blank error gets the general text below.
  if (answer.error && !trim_white_space(sanitize_utf8(*answer.error)).empty())
    return {MermaidVerdict::invalid, *answer.error};
  return {MermaidVerdict::invalid, "Mermaid render failed"};
}

std::string mermaid_no_window_reason(std::chrono::seconds limit) {
  return "no app window responded within " + std::to_string(limit.count()) + "s.";
}

}  // namespace korvane::mcp
