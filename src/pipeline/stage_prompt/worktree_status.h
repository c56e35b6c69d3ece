// What the stage prompt says about the task worktree's sync with its base
// branch: the implementation's Step 0 note (a merge-conflict gate or the sync
// orchestrator's note), else the worktree sync status section.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/task_state/state_json.h"

namespace korvane::stage_prompt {

// Implementation only; none for any other stage.
std::optional<std::string> step0_note(const records::StateJson& snapshot, std::string_view stage);

// Decided by the newest of the four worktree sync event types.
std::optional<std::string> worktree_sync_section(const records::StateJson& snapshot, std::string_view stage);

}  // namespace korvane::stage_prompt
