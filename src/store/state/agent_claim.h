// A korvane process's claim on an agent owner (a task's stage agent, a backlog
// item's groomer), which the other korvane processes of the user see: two
// windows on one repository are two processes, and each one's terminal manager
// holds only its own sessions. The claim is an exclusive lock file in the
// per-user lock folder, named from the owner's file and the kind of agent, held
// while any copy of the claim lives in this process. The kernel lets go of it
// when the process ends however it ends, so a holder that died never leaves a
// claim that looks live, and nothing another process wrote is read to decide.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace korvane::state {

// What is claimed: the owner's file or folder (it need not exist) and the kind of agent.
struct AgentClaimKey {
  std::filesystem::path owner;
  std::string kind;
  bool operator==(const AgentClaimKey&) const = default;
};

// A task's stage agents, of every stage, share one claim: one worktree, one
// agent, whichever korvane window started it. `task_folder` is the task's
// folder under the project's tasks folder.
inline AgentClaimKey stage_agent_claim_key(const std::filesystem::path& task_folder) { return {task_folder, "stage"}; }

// Copies share one hold; the last copy's end lets go of the claim.
class AgentClaim {
 public:
  struct Hold;
  explicit AgentClaim(std::shared_ptr<Hold> hold) : hold_(std::move(hold)) {}

 private:
  std::shared_ptr<Hold> hold_;
};

// Takes the claim, or shares it when this process holds it already; none when
// another korvane process holds it. Without a per-user lock folder the claim
// holds among this process's threads only. "Failed to claim the agent: <cause>".
Result<std::optional<AgentClaim>> claim_agent(const AgentClaimKey& key);

// Whether another korvane process holds the claim now. One that cannot be
// tried is taken as held: an agent one cannot see is never started beside.
bool agent_claimed_elsewhere(const AgentClaimKey& key);

}  // namespace korvane::state
