// The close of a revision round: the current stage awaits approval again, and
// inside the implementation stage the phase that was last offered for approval
// is offered again under the same title.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "records/task_state/state_json.h"

namespace korvane::state {
class AppState;
}

namespace korvane::stage_pipeline {

struct RevisionRound {
  records::StateJson written;                // state.json as the round left it
  std::optional<std::string> rearmed_title;  // the phase offered again, under this title
};

// Appends "revision_completed" and "stage_work_complete" (with the worktree's
// snapshot), sets the stage awaiting approval and re-arms the phase gate when
// it applies, all under the task's lock; the snapshot is taken before it.
Result<RevisionRound> complete_revision_round(state::AppState& state, const std::filesystem::path& task_folder,
                                              std::string_view task_id, const std::string& summary);

}  // namespace korvane::stage_pipeline
