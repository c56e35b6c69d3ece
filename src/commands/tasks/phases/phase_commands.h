// The implementation-phase commands: approve a phase, ask for changes to it
// (typed into the running agent and recorded), move the phase counter on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/shell.h"
#include "records/task_view/task_view.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::tasks {

// Stops the task's agents unless the phase was approved before, runs the
// phase approval core (which starts the next phase's implementer in launch
// mode "continue"), records "phase.approved", answers the reloaded task.
Result<records::TaskDetail> approve_phase(const platform::AppHandlePtr& app, state::AppState& state,
                                          std::string_view id, std::uint32_t phase,
                                          std::optional<std::vector<std::int64_t>> checked_indices);

// Types the feedback (untrimmed) into the task's first live agent session
// that is not the run terminal, then records it; terminal problems never fail
// the command. "Feedback cannot be empty" for blank feedback.
Result<records::TaskDetail> request_phase_changes(const platform::AppHandlePtr& app, state::AppState& state,
                                                  std::string_view id, std::uint32_t phase, std::string_view feedback);

// Appends "phase_changes_requested" (title from the newest
// "phase_awaiting_approval" of the phase) and, with an application handle,
// emits korvane:phase-changes-requested. A null handle emits nothing.
Result<void> record_phase_changes_requested(const std::filesystem::path& task_folder, std::string_view task_id,
                                            std::uint32_t phase, std::string_view feedback,
                                            const platform::AppHandlePtr& app);

// Moves `phase` on by one and appends "phase_completed"; refuses with "Task is
// already at the final phase ({phase}/{totalPhases})".
Result<records::TaskDetail> advance_phase(state::AppState& state, std::string_view id, std::string_view notes);

}  // namespace korvane::commands::tasks
