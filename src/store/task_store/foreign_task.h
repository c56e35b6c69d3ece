// The refusal of a command that would move a task another desktop is working
// on: such a task is read-only here, and the refusal names who owns it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::task_store {

// The text a command answers for a task another desktop owns: the state
// writer's refusal, then "<id> is active on <owner>'s machine and is
// read-only here" (or "on another machine" when the owner is not recorded).
std::string foreign_task_refusal(std::string_view task_id, const std::optional<std::string>& owner_name);

// Refuses (with foreign_task_refusal) when the state.json of `task_folder`
// would refuse this desktop's write, by the same rule as the state writer: an
// owner device that is not `local_device_id` and a status that is not archived,
// completed or cancelled. A missing or unreadable state file is no refusal.
Result<void> refuse_foreign_task_as(const std::filesystem::path& task_folder, std::string_view task_id,
                                    std::optional<std::string_view> local_device_id);

// The same with this desktop's device id.
Result<void> refuse_foreign_task(const std::filesystem::path& task_folder, std::string_view task_id);

// existing_task_folder, then refuse_foreign_task: the first step of every
// command that changes a task's stage state, so nothing is written and no
// agent, git or gh child is started for a task this desktop may not change.
Result<std::filesystem::path> task_folder_to_change(state::AppState& state, std::string_view task_id);

}  // namespace korvane::task_store
