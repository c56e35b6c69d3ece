// A task's state as a long operation (git, gh, a merge) works on it: the
// operation's copy and the file as the operation last read or wrote it. Writing
// puts only the operation's own changes onto state.json as it is by then, so
// what tools and other commands wrote meanwhile is kept.
#pragma once

#include <filesystem>
#include <functional>

#include "base/result.h"
#include "records/task_state/state_json.h"

namespace korvane::task_store {

struct StateEdit {
  records::StateJson baseline;  // the file as last read or written through this edit
  records::StateJson state;     // the operation's copy
};

// Both sides as read now.
Result<StateEdit> read_state_edit(const std::filesystem::path& task_folder);

// An edit of a state that was read elsewhere; nothing of it is a change yet.
StateEdit edit_of(records::StateJson as_read);

// A last change made under the per-task lock to the merged state; answers whether
// it changed anything.
using FinalChange = std::function<Result<bool>(records::StateJson&)>;

// Under the per-task lock, onto state.json as it is now: every value that
// differs between the baseline and the copy takes the copy's (objects key by
// key, so two writers' changes to different stages both stay), and the events
// the copy appended after the baseline's are appended; then `final_change`
// runs on the result. Nothing is written when neither changed anything. On
// success both sides of `edit` hold what the file holds; on failure `edit` is
// left as it was. A state.json that cannot be read is replaced by the copy.
Result<void> write_state_edit(const std::filesystem::path& task_folder, StateEdit& edit,
                              const FinalChange& final_change = {});

}  // namespace korvane::task_store
