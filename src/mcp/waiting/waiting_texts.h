// What the waiting tools tell the agent: the texts made from the builder's answers.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "mcp/rpc/dispatcher.h"
#include "mcp/tools/mermaid_validation_text.h"
#include "mcp/tools/proposal_items.h"
#include "store/state/pending_answers.h"

namespace korvane::mcp {

// "Approved: {action}" (with " — {reason}" for a non-empty reason), or
// "Denied: {action} — {reason or "No reason provided"}".
std::string approval_answer_text(std::string_view action, const state::ApprovalAnswer& answer);

// The agent's summary of the builder's decisions on a proposal.
std::string proposal_answer_text(const state::ProposalAnswer& answer);

// The answer when the wait ended unanswered: the proposal waits in the review
// surface, and nothing is in the backlog until the builder saves it.
std::string proposal_queued_text(std::size_t proposed);

// The front end's verdict as an outcome: an error that is blank or missing reads
// "Mermaid render failed".
MermaidValidationOutcome mermaid_answer_outcome(const state::MermaidValidationAnswer& answer);

// "no app window responded within {seconds}s."
std::string mermaid_no_window_reason(std::chrono::seconds limit);
inline constexpr std::string_view kMermaidChannelClosedReason =
    "the render channel closed before a result was returned.";

}  // namespace korvane::mcp
