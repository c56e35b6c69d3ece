// The scripted model behind the road's agents: each request of the agent CLI is
// answered from the stage scripts in tests/main_road/scripts/, one small data
// file per stage, as a model reading its prompt would: with the tools the request
// offers, and nothing else. Which script, for which task and at which turn is read from
// the conversation itself, so several agents and the CLI's side requests may
// come in any order.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "model_service.h"

namespace korvane::main_road {

// One launch's script: chosen when its `when` text is in the agent's first
// user message or its system prompt; `turns` are answered in order, one per assistant turn the
// conversation already holds, then the turn ends with a short text. A launch that
// names no task (project setup's extractors) is answered by a script for any task.
struct StageScript {
  std::string name;  // "<file stem>.<script name>", e.g. "scope.intent"
  std::string when;
  // Only for a task whose id holds this text; such a script goes before one for any task.
  std::string task;
  std::vector<nlohmann::json> turns;  // arrays of blocks: {"text": …} or {"call": tool, "input": {…}}
};

// Every script of every *.json file in `folder`, in file-name order.
Result<std::vector<StageScript>> load_stage_scripts(const std::filesystem::path& folder);

// The tool_use id the responder gives the call at `turn` of `script` for `task_id`.
std::string scripted_call_id(std::string_view script, std::size_t turn, std::string_view task_id);

// Whether each agent conversation's first request, the one before any answer
// of the model, offered korvane's tools: an agent whose first turn lacks them
// cannot follow its instructions, so a model reading its prompt ends that turn.
class FirstTurns {
 public:
  struct Seen {
    std::string conversation;  // "<script> for <task id>", or what the launch said when no script matched
    bool offered_korvane_tools = false;
  };
  void record(Seen seen);
  std::vector<Seen> all() const;
  // The conversations whose first request lacked korvane's tools, one line each; empty when none did.
  std::string lacking() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
};

// The responder: `{task_id}` and `{worktree}` in a script's inputs become the
// task's id (a review run's agents are named by their run's id, which
// `{review_id}` stands for; a backlog grooming agent by its item's id, which
// `{item_id}` stands for) and `<worktrees_root>/<task id>`, `{project}` the folder
// that holds `worktrees_root` (the repository), `{home}` the agents' home folder. A korvane tool is named by its
// bare name and called as `mcp__korvane__<name>`; other names (Write) as they are.
// Every first request of an agent is noted in `first_turns`; the agent CLI's
// sign-in probe (`claude -p ping`) is no agent: it gets a text and is not noted.
// A turn that calls a tool the request does not offer is answered, as a model would, by ending the turn.
model_service::ModelService::Responder stage_responder(std::vector<StageScript> scripts,
                                                       std::filesystem::path worktrees_root, std::filesystem::path home,
                                                       std::shared_ptr<FirstTurns> first_turns);

}  // namespace korvane::main_road
