// The answers that waiting MCP tool calls receive from the front end.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvane::state {

// The builder's decision on an agent's approval request.
struct ApprovalAnswer {
  bool approved = false;
  std::optional<std::string> reason;
};

// What became of one proposed backlog item: `status` ("created" or
// "dismissed") and the new item's `id` when one was created.
struct ProposalItemOutcome {
  std::string status;
  std::optional<std::string> id;
};

// One outcome per proposed item, in the order of the proposal.
using ProposalAnswer = std::vector<ProposalItemOutcome>;

// The front end's verdict on a diagram.
struct MermaidValidationAnswer {
  bool ok = false;
  std::optional<std::string> error;
};

}  // namespace korvane::state
