// What an agent's token is bound to: the task, stage and role a launcher starts
// the agent in, and the records it owns. The launchers fill it and the MCP
// server reads it back for each request, so it sits below both.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "agents/tokens/agent_activity.h"
#include "agents/tokens/tools_listed_marker.h"

namespace korvane::agent_tokens {

struct AgentBinding {
  std::optional<std::string> task_id;  // none for agents outside a task (chat, build, scanner)
  std::optional<std::string> stage;    // the stage or job word the agent works in
  std::string role;                    // which kind of agent, in the launcher's words
  // Set by the launcher when the agent's first turn waits for its tools; every
  // copy of the binding shares it, so the token's first listing writes it once.
  std::shared_ptr<const ToolsListedMarker> tools_listed;
  // Set by the launcher of a stage agent: the server notes each call in it, so
  // the stage page can say what the run is doing and when it last did it.
  std::shared_ptr<AgentActivity> activity;
  // The project open when the agent was started. Its tools serve the open
  // project, so once another one is open the agent's calls are refused rather
  // than landing in a project it never read.
  std::optional<std::filesystem::path> project_root;
  // The records outside a task that the agent was started for; an argument
  // naming another one, or one of a kind the agent owns none of, is refused.
  std::optional<std::string> chat_id;    // a chat agent's chat
  std::optional<std::string> build_id;   // a build agent's build
  std::optional<std::string> review_id;  // a lens agent's or the summariser's review run
  std::optional<std::string> lens;       // a lens agent's leg of that run
  std::optional<std::string> item_id;    // a groomer's backlog item
  std::optional<std::string> plan_id;    // a review planner's plan
};

}  // namespace korvane::agent_tokens
