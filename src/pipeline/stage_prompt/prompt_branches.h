// The stage-specific bodies of a stage prompt: the scope, architecture and
// general branches, each the parts after the load-context block.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/task_state/state_json.h"

namespace korvane::stage_prompt {

struct PromptRequest {
  const std::filesystem::path& root;
  std::string_view task_id;  // valid
  std::string_view stage;
  std::string_view mode;
  // The Step 0 note or the worktree sync status section of this launch.
  const std::optional<std::string>& worktree_status;
};

// The joined body including the tail (order A); fails only on task.md.
Result<std::string> scope_prompt_body(const PromptRequest& request);
Result<std::string> architecture_prompt_body(const PromptRequest& request);
// Design, implementation, review and release (order B); never reads task.md.
std::string general_prompt_body(const PromptRequest& request);

// The blocks every stage ends with: the resume rule, tools, files and memory sections.
std::vector<std::string> common_tail(const PromptRequest& request);

}  // namespace korvane::stage_prompt
