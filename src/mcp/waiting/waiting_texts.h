// What the waiting tools tell the agent: the argument checks of the proposal
// and the texts made from the builder's answers.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "mcp/dispatcher.h"
#include "state/pending_answers.h"

namespace korvane::mcp {

// The `items` array of a proposal: "Missing required `items` array" when absent
// or not an array, "Cannot propose an empty batch: `items` must contain at least
// one item" when empty. The items themselves are not looked into.
Result<nlohmann::json> check_proposal_items(const nlohmann::json& arguments);

// "Approved: {action}" (with " — {reason}" for a non-empty reason), or
// "Denied: {action} — {reason or "No reason provided"}".
std::string approval_answer_text(std::string_view action, const state::ApprovalAnswer& answer);

// The agent's summary of the builder's decisions on a proposal.
std::string proposal_answer_text(const state::ProposalAnswer& answer);

// The proposal left for the builder after the wait: "{n} item(s) queued ...".
std::string proposal_queued_text(std::size_t item_count);

// The outcome of a diagram check, as mermaid_validation_text turns it into the answer.
struct MermaidValid {};
struct MermaidInvalid {
  std::string message;
};
struct MermaidNotValidated {
  std::string reason;
};
struct MermaidEmptySource {};
using MermaidOutcome = std::variant<MermaidValid, MermaidInvalid, MermaidNotValidated, MermaidEmptySource>;

// The tool answer of an outcome; the invalid diagram is the one error result.
ToolOutcome mermaid_validation_text(const MermaidOutcome& outcome);

// The front end's verdict as an outcome: an error that is blank or missing reads
// "Mermaid render failed".
MermaidOutcome mermaid_answer_outcome(const state::MermaidValidationAnswer& answer);

// "no app window responded within {seconds}s."
std::string mermaid_no_window_reason(std::chrono::seconds limit);
inline constexpr std::string_view kMermaidChannelClosedReason =
    "the render channel closed before a result was returned.";

}  // namespace korvane::mcp
