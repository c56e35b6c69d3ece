// Moving a task's current stage forward: the one place that decides whether a
// stage is skipped (workflow template, or no architecture needed), and the
// completion wrapper the stage pipeline and update_stage use.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "platform/shell.h"
#include "records/task_state/state_json.h"

namespace korvane::stages {

struct StageAdvance {
  std::string from_stage;
  std::string to_stage;
  std::optional<std::string> skipped_stage;
  std::optional<std::string> skip_reason;  // present exactly when a stage was skipped
  bool operator==(const StageAdvance&) const = default;
};

// In memory: the checks ("Cannot advance a cancelled task", "Stage '{stage}' must
// be approved before advancing", "Unknown stage: {requested}" for a name outside
// the six stages), the skip rules and their "stage_skipped" event, the stage
// states, "stage_advanced", `stage` and `updatedAt`, all stamped with `now`.
Result<StageAdvance> apply_stage_advance(records::StateJson& state, std::string_view requested, std::string_view now);

// apply_stage_advance on state.json as it is on disk, under the task's state
// lock, after appending `pending_events` (events the caller recorded in memory
// that must reach the disk with the advance). `state` then holds the state as
// written. Then task.md's stage is set to the stage reached; its errors leave
// state.json advanced.
Result<StageAdvance> advance_task_stage(const std::filesystem::path& task_folder, records::StateJson& state,
                                        std::string_view requested,
                                        const std::vector<nlohmann::json>& pending_events = {});

// Completes the current stage: the drift check against the stage's newest
// "stage_work_complete" event (its events are written with the advance), the
// advance, then, with an application handle, `korvane:stage-advanced` and the
// analytics event "stage.completed" (with "duration_ms" since the newest
// "stage_agent_started" of the stage when at least 1). `app` may be null. The
// drift check looks only at the worktree checked_task_worktree finds below
// `root` (the project root); its refusal fails the call before anything is written.
Result<StageAdvance> complete_stage_and_advance(const std::filesystem::path& root,
                                                const std::filesystem::path& task_folder, records::StateJson& state,
                                                std::string_view task_id, std::string_view requested,
                                                const platform::AppHandlePtr& app);

}  // namespace korvane::stages
