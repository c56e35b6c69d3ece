// The base-branch publish thread.
#include "commands/config/base_branch_publish.h"

#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/frontend_emit/frontend_emit.h"
#include "git/worktree/base_publish.h"
#include "git/worktree/url_redaction.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::commands {

// Runs one blocking publish attempt and turns its result into front-end events, while a thin
// wrapper moves that work onto a detached thread. The wrapper takes its arguments by value and
// moves them into the thread, so nothing of the caller's has to outlive the call. A run sends at
// most one closing event, and outcomes that needed no push end silently.
void publish_base_branch(const platform::AppHandlePtr& app, const std::filesystem::path& repo_root,
                         const std::string& branch) {
  const auto on_publishing = [&app](std::string_view label) {
    emit_to_frontend(app, kBaseBranchPublishEvent, {{"status", "publishing"}, {"branch", std::string(label)}});
  };
  const worktree::GitTimeLimits limits = state::services_of(app)->git_time_limits;
  // The wait for the sync lock is bounded by a limit derived from the same git time limits.
  auto outcome = worktree::ensure_base_branch_on_remote(repo_root, branch, on_publishing, branch, limits,
                                                        {.wait_limit = worktree::default_sync_lock_wait(limits)});
  // An error of the call itself and a refused push both reach the front end as "failed".
  if (!outcome) {
    emit_to_frontend(
        app, kBaseBranchPublishEvent,
        {{"status", "failed"}, {"branch", branch}, {"detail", worktree::redact_url_credentials(outcome.error())}});
    return;
  }
  using Kind = worktree::BasePublishOutcome::Kind;
  switch (outcome->kind) {
    case Kind::published:
      emit_to_frontend(app, kBaseBranchPublishEvent, {{"status", "published"}, {"branch", branch}});
      break;
    case Kind::push_failed:
      emit_to_frontend(app, kBaseBranchPublishEvent,
                       {{"status", "failed"}, {"branch", branch}, {"detail", outcome->detail}});
      break;
    // Named one by one instead of under a default, so a compiler can warn when a new Kind goes
    // unhandled.
    case Kind::already_on_remote:
    case Kind::no_origin:
    case Kind::nothing_to_publish: break;
  }
}

void publish_base_branch_thread(platform::AppHandlePtr app, std::filesystem::path repo_root, std::string branch) {
  std::thread([app = std::move(app), root = std::move(repo_root), branch = std::move(branch)] {
    publish_base_branch(app, root, branch);
  }).detach();
}

}  // namespace korvane::commands
