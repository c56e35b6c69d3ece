// Releasing a finished task: merge mode brings the base up to date with
// origin's, merges feature/<id> into it, publishes the base (a refused push
// leaves a "base_publish_failed" event with git's reason) and cleans the
// worktree and branches up (the remote task
// branch only once the local merged check passed); pull-request mode only
// cleans up once the pull request is recorded as merged and `gh` confirms it
// merged from feature/<id> (otherwise a "worktree_removed" event with outcome
// "not_removed" and the reason in "detail").
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"
#include "records/task_state/state_json.h"
#include "pipeline/release/gh_cli.h"
#include "store/task_store/state_edit.h"

namespace korvane::release {

// Changes the edit's copy and writes its changes once at the end of each road. Success
// when there was nothing to release, when the final write worked, or when a
// base branch that accepts only pull requests handed the task to the
// remediation. The error is the final state write's. Every merge that did not
// land leaves a "worktree_merge_conflict" or "worktree_merge_failed" event (also
// when the remediation could not open a pull request), so the completion gate
// refuses the task. A task whose pull request merged (and that was not sent
// round again since) takes the pull-request road in either mode: its work is
// on the host's base already. A null `app` emits nothing.
Result<void> complete_task_release(const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                                   std::string_view task_id, task_store::StateEdit& edit,
                                   const platform::AppHandlePtr& app);

// The same with the pull-request operations given (the first runs `gh`).
Result<void> complete_task_release(const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                                   std::string_view task_id, task_store::StateEdit& edit,
                                   const platform::AppHandlePtr& app, PullRequestCli& cli);

}  // namespace korvane::release
