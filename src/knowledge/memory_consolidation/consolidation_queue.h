// One triggered consolidation at a time per project: a completion that makes a
// run due while one runs waits as the project's one pending run, replacing the
// task that waited before it, so a burst of completions starts one paid agent
// run at a time rather than one each. Manual runs and retries keep to their own
// road; only the trigger's runs take the slot.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvane::state {
class AppState;
}

namespace korvane::memory_consolidation {

// True when the project's slot was free and the task now holds it; false when
// a triggered run is under way and the task waits as the pending one. The
// slots are the state's: another state's runs of the same folder are its own.
bool claim_or_wait(state::AppState& state, const std::filesystem::path& root, const std::string& task_id);

// The slot's run has ended, or never started: the pending task, which then
// holds the slot, else none and the slot is free.
std::optional<std::string> release_or_next(state::AppState& state, const std::filesystem::path& root);

}  // namespace korvane::memory_consolidation
