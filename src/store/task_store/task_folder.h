// The task folder and the small services every task operation uses before it
// touches a task: the stage order, slugs, the step to the
// next stage, one stage's state inside the state record, and the folder lookup.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/task_state/state_json.h"

namespace korvane::state {
class AppState;
}

namespace korvane::task_store {

// "scope" … "release", indexes 0 to 5.
inline constexpr std::array<std::string_view, 6> kStageOrder{"scope",          "design", "architecture",
                                                             "implementation", "review", "release"};

// Index of `stage` in kStageOrder; -1 for a name that is not a stage.
int stage_index(std::string_view stage);

// ASCII slug of a title: transliterated, lower-cased, runs of other characters
// as one '-', at most 40 characters cut at a hyphen; "item" when nothing is left.
std::string slugify_title(std::string_view title);

// The stage after `stage`: "Already at final stage: release", "Unknown stage: {stage}".
Result<std::string> next_stage(std::string_view stage);

// The mutable entry of `stage` in `state.stages`, creating the map and a default
// entry as needed. The name is not checked.
records::StageState& stage_state_mut(records::StateJson& state, std::string_view stage);

// The first symbolic link on the way to a task's files, looked at without
// following any: .korvane, .korvane/tasks, the task folder, its task.md and its
// state.json (`task_folder` is <root>/.korvane/tasks/<id>). Each can come from a
// collaborator through git, so a link is never read or written through. None
// when there is no link (or nothing there at all).
std::optional<std::filesystem::path> linked_task_path(const std::filesystem::path& task_folder);

// "Refused task {id}: {path} is a symbolic link" for the link linked_task_path
// finds: the answer to a command that would change the task.
Result<void> refuse_linked_task(const std::filesystem::path& task_folder, std::string_view task_id);

// tasks_dir joined with a checked id, for a command that may change the task:
// the refusal of refuse_linked_task, "Task directory not found: {id}" when it
// is not a directory. Errors of validate_task_id and tasks_dir come unchanged.
Result<std::filesystem::path> existing_task_folder(state::AppState& state, std::string_view task_id);

}  // namespace korvane::task_store
