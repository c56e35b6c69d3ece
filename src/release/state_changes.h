// Writing back what a long operation (git between the read and the write)
// changed in its copy of a task's state, without losing what other writers
// changed meanwhile.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "records/task_state/state_json.h"

namespace korvane::release {

// Under the per-task state lock, onto state.json as it is now: every key whose
// value differs between `baseline` (the copy as read) and `state` takes
// `state`'s value (or goes when `state` dropped it), and the events `state`
// appended after `baseline`'s are appended. `state` then holds what was
// written. A state.json that cannot be read any more is replaced by `state`.
Result<void> write_state_changes(const std::filesystem::path& task_folder, const records::StateJson& baseline,
                                 records::StateJson& state);

}  // namespace korvane::release
