// Carrying in-memory records onto the state file under the state lock.
#include "pipeline/stage_pipeline/approval/recorded_changes.h"

#include "store/task_store/state_file.h"

namespace korvane::stage_pipeline {

// Keeps a starting point of a state (event count, sync time, update time) and later replays only
// the differences onto a freshly read state, so changes written by others in between survive.
// Events are tracked by position, so callers may only append to the list: with 5 events at the
// start and 7 now, the last two are carried over.
RecordedChanges::RecordedChanges(const records::StateJson& state) { restart(state); }

void RecordedChanges::restart(const records::StateJson& state) {
  first_new_event_ = state.events.size();
  synced_at_ = state.worktree_last_synced_at;
  updated_at_ = state.updated_at;
}

bool RecordedChanges::any(const records::StateJson& state) const {
  return state.events.size() > first_new_event_ || state.worktree_last_synced_at != synced_at_ ||
         state.updated_at != updated_at_;
}

Result<void> RecordedChanges::write(const std::filesystem::path& task_folder, records::StateJson& state,
                                    const std::function<Result<void>(records::StateJson&)>& extra) {
  auto written = task_store::update_state_json(task_folder, [&](records::StateJson& fresh) -> Result<void> {
    if (state.events.size() > first_new_event_)
      fresh.events.insert(fresh.events.end(), state.events.begin() + static_cast<std::ptrdiff_t>(first_new_event_),
                          state.events.end());
    if (state.worktree_last_synced_at != synced_at_) fresh.worktree_last_synced_at = state.worktree_last_synced_at;
    if (state.updated_at != updated_at_) fresh.updated_at = state.updated_at;
    // Runs last, so it sees the carried changes and may override them, and its error ends the
    // update.
    if (extra) KORVANE_TRY(extra(fresh));
    return {};
  });
  // On failure neither `state` nor the starting point moves, so the same changes still count as
  // recorded.
  if (!written) return fail(written.error());
  state = std::move(*written);
  restart(state);
  return {};
}

}  // namespace korvane::stage_pipeline
