// What the waiting tools tell the agent: the texts made from the builder's answers.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// The answer when the wait ended unanswered and the items were kept as pending
// backlog items: their ids, and how many had no title and were not kept.
std::string proposal_kept_text(const std::vector<std::string>& kept_ids, std::size_t not_kept);

// The failure when the wait ended unanswered and keeping the items failed.
std::string proposal_not_kept_text(std::string_view error);

// The answer when the builder's decisions came just as the wait ended.
inline constexpr std::string_view kProposalAnsweredAtTheEndText =
    "The builder answered as the wait ended; their decisions on the items were applied to the backlog.";

// The front end's verdict as an outcome: an error that is blank or missing reads
// "Mermaid render failed".
MermaidValidationOutcome mermaid_answer_outcome(const state::MermaidValidationAnswer& answer);

// "no app window responded within {seconds}s."
std::string mermaid_no_window_reason(std::chrono::seconds limit);
inline constexpr std::string_view kMermaidChannelClosedReason =
    "the render channel closed before a result was returned.";

}  // namespace korvane::mcp
