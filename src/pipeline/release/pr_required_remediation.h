// When the base branch accepts changes only through pull requests: switch the
// project to pull-request completion, take the unpublished merge off the local
// base, open the task's pull request and let the task wait for its merge.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.h"
#include "records/task_state/state_json.h"
#include "pipeline/release/gh_cli.h"
#include "store/task_store/state_edit.h"

namespace korvane::release {

// `pre_merge_tip` is the base branch's commit before the release merged into
// it: the merge is taken off by going back there, so local commits of the base
// that were not published yet stay; without it the base goes back to origin's.
// Never fails towards the caller. When no pull request could be opened or
// recorded, the task keeps a "worktree_merge_failed" event (in memory, and on
// disk when it can be written) so it cannot be completed as if released.
void remediate_pr_required(const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                           std::string_view task_id, task_store::StateEdit& edit, std::string_view base_branch,
                           const platform::AppHandlePtr& app, PullRequestCli& cli,
                           const std::optional<std::string>& pre_merge_tip);

}  // namespace korvane::release
