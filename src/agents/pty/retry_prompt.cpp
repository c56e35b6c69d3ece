// The pending change request in a retried agent's prompt.
#include "agents/pty/retry_prompt.h"

#include <string>

#include "store/state/state.h"
#include "store/task_store/derived_status.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"

namespace korvane::pty {

// Carries the builder's outstanding change request over into the prompt of a crashed agent's
// retry. Folder, state and request are looked up in that order, and the first one missing gives
// the parameters back as they came.
std::string pending_request_block(std::string_view feedback, std::uint32_t exit_code) {
  return "## Pending Change Request\n\n"
         "The builder asked for changes, and the agent before you stopped (exit " +
         std::to_string(exit_code) +
         ") before it had made them. Make these changes now: look at what the worktree already holds and carry "
         "on from there, do not redo the work from the start. The builder's request:\n\n" +
         std::string(feedback);
}

StageSpawnParams retry_params_with_pending_request(state::AppState& state, const StageSpawnParams& params,
                                                   std::uint32_t exit_code) {
  auto folder = task_store::existing_task_folder(state, params.task_id);
  if (!folder) return params;
  auto task = task_store::read_state_json(*folder);
  if (!task) return params;
  auto feedback = task_store::pending_change_request(*task, params.stage);
  // The search is for the bare feedback, not the heading, so after a second crash the first block
  // stays with its earlier exit code. An empty feedback is found in every prompt and adds nothing.
  if (!feedback || params.prompt.find(*feedback) != std::string::npos) return params;
  StageSpawnParams again = params;
  again.prompt += "\n\n" + pending_request_block(*feedback, exit_code);
  return again;
}

}  // namespace korvane::pty
