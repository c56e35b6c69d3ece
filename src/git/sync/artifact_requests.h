// Requests to the sync orchestrator from the task store and project opening.
// Every sender does nothing when no orchestrator runs, and never fails its caller.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/shell.h"
#include "git/sync/tree_status.h"

namespace korvane::state {
class AppState;
}

namespace korvane::sync {

// "sync orchestrator channel closed: channel closed" once the loop has ended.
Result<void> request_artifact_commit(SyncRequestChannel& sender, const ChangeGroup& change);
Result<void> request_artifact_commit_labeled(SyncRequestChannel& sender, const CommitScope& scope,
                                             std::string_view label, std::vector<std::string> paths);

// ".korvane/tasks/<id>" with the task scope and `label` ("create", "import external", …).
void request_task_artifact_commit(state::AppState& state, std::string_view task_id, std::string_view label);
// The same with a commit message ("delete {id}", "revert {id} to backlog").
void request_commit_after_task_removal(state::AppState& state, std::string_view task_id, std::string_view message);

// The open-sweep of a project with .korvane/, asked of the orchestrator: its loop
// lists the stray changes (open_sweep_commits) and queues them, off the opening's
// way, in the channel's order. Nothing when no orchestrator runs.
void request_open_sweep(state::AppState& state, const std::filesystem::path& root);

}  // namespace korvane::sync
