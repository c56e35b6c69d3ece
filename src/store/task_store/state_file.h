// Reading and writing a task's state.json. Reads fill in the stage map of older
// files in memory; writes refuse a task another desktop owns and replace the
// file atomically. update_state_json is the read-modify-write under the
// per-task lock that every change of state.json and task.md goes through.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "store/state/keyed_file_lock.h"
#include "records/task_state/state_json.h"

namespace korvane::task_store {

inline constexpr std::string_view kStateFileName = "state.json";

// The per-task lock, held around every read-modify-write of the task's
// state.json and task.md, across threads and korvane processes. The holder may
// take it again; it must not wait on git, an agent or the builder meanwhile.
Result<state::KeyedFileLock> lock_task_files(const std::filesystem::path& task_folder);

// "Failed to read state.json: {e}", "Failed to parse state.json: {e}".
Result<records::StateJson> read_state_json(const std::filesystem::path& task_folder);

// The same without the stage map filled in: for a reader that never looks at
// it (the task list), which then skips working it out from the events.
Result<records::StateJson> read_state_json_as_stored(const std::filesystem::path& task_folder);

// The ownership re-check against the file on disk ("This task is currently
// active in another desktop"), then the one atomic writer (temporary file,
// fsync, rename; the temporary file removed on failure) under the per-task lock:
// "Failed to write state.json temp file: {e}", "Failed to rename state.json into place: {e}".
Result<void> write_state_json(const std::filesystem::path& task_folder, const records::StateJson& state);

// The ownership check of write_state_json on its own, for a change that writes
// task.md before state.json: it runs before either file is touched.
Result<void> check_task_device_ownership(const std::filesystem::path& task_folder);

// As write_state_json with the installation's device id given (none: unknown).
Result<void> write_state_json_as(const std::filesystem::path& task_folder, const records::StateJson& state,
                                 std::optional<std::string_view> local_device_id);

// Reads, applies `change`, writes, all under the per-task lock, and answers
// the state as written.
// An error of `change` writes nothing and comes back unchanged. `change` must
// be quick: no git, no agent start, no waiting.
Result<records::StateJson> update_state_json(const std::filesystem::path& task_folder,
                                             const std::function<Result<void>(records::StateJson&)>& change);

// The same for a change that may decide, after reading, to leave the file alone
// (`change` answers false: nothing is written, not even updatedAt). Answers
// whether the state was written.
Result<bool> update_state_json_if(const std::filesystem::path& task_folder,
                                  const std::function<Result<bool>(records::StateJson&)>& change);

// Under the per-task lock: `change` gets the state as it is now, or none
// when state.json cannot be read or parsed, and answers the state to write in
// its place (none: the file is left alone). Answers what was written.
Result<std::optional<records::StateJson>> rewrite_state_json(
    const std::filesystem::path& task_folder,
    const std::function<Result<std::optional<records::StateJson>>(std::optional<records::StateJson>)>& change);

// The normalisation of a state without a stage map, on its own.
void fill_missing_stage_map(records::StateJson& state);

}  // namespace korvane::task_store
