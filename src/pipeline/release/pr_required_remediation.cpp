// The hand-over to pull-request completion when a direct push of the base
// branch is refused because it requires pull requests.
#include "pipeline/release/pr_required_remediation.h"

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "base/utf8.h"
#include "store/config/config_settings.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "pipeline/release/merge_outcome.h"
#include "pipeline/release/pull_request_records.h"
#include "pipeline/release/pull_request_resolver.h"
#include "pipeline/release/release_internal.h"
#include "store/task_store/state_edit.h"
#include "git/worktree/git_runner.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "git/worktree/url_redaction.h"

namespace korvane::release {
namespace {

// Turns a refused direct push into a pull request for the same work. The entry point at the end
// runs `remediate`, a chain of steps in which a failed mode change, state write or pull-request
// call ends the rest, while a failed reset of the local base is only logged. The steps share one
// `StateEdit`, so events appended before a failure are still in memory when the entry point
// handles it. Success is announced to the front end; failure becomes a log line and, unless the
// task already awaits its merge, a "worktree_merge_failed" event.
std::string remediation_report(std::string_view url) {
  return "korvane could not push the finished work directly to the base branch because that branch requires "
         "changes to go through a pull request. korvane took two actions automatically: it opened a pull request "
         "for the finished work at " +
         std::string(url) +
         ", and it switched this project's completion mode to pull-request so future releases open a pull request "
         "instead of hitting the same wall. The task is now awaiting the merge of that pull request.";
}

// Takes the unpublished merge off the local base again. On the base branch
// itself `reset --keep` moves the checkout too but refuses rather than
// overwrite the builder's uncommitted changes (a hard reset would lose them).
void reset_local_base(const std::filesystem::path& repo_root, const std::string& base,
                      const std::optional<std::string>& pre_merge_tip, const worktree::GitTimeLimits& limits) {
  // Stays empty when HEAD is detached or git fails, so the comparison with `base` below does not
  // match and only the ref is moved.
  std::string checked_out;
  auto head = worktree::run_git_call(
      {.folder = repo_root, .args = {"symbolic-ref", "--short", "-q", "HEAD"}, .limits = limits});
  if (head && head->ok()) checked_out = head->out();
  // Without a recorded tip the base "main" goes back to "origin/main"; with one, the tip wins,
  // even where origin is further behind.
  const std::string remote_base = pre_merge_tip.value_or("origin/" + base);
  // `update-ref` moves the branch alone, which on a checked-out base would leave index and files
  // showing the old commit. `reset` moves whatever branch is checked out, so on any other branch
  // it would move the wrong one.
  std::vector<std::string> args = checked_out == base
                                      ? std::vector<std::string>{"reset", "--keep", remote_base}
                                      : std::vector<std::string>{"update-ref", "refs/heads/" + base, remote_base};
  auto reset = worktree::run_git_call({.folder = repo_root, .args = std::move(args), .limits = limits});
  if (!reset) {
    // Here git gave no result at all; the branch below handles a git that ran and exited with an
    // error. Its stderr can quote a remote URL, hence the redaction before logging.
    logging::log_warn(kReleaseTarget, "[remediate_pr_required] failed to invoke git to reset local base",
                      {{"error", reset.error()}});
  } else if (!reset->ok()) {
    logging::log_warn(kReleaseTarget, "[remediate_pr_required] failed to reset local base to origin",
                      {{"stderr", worktree::redact_url_credentials(reset->err())}});
  }
}

// What a completed hand-over reports. `switched` is false when the project was already in
// pull-request mode.
struct Remediated {
  std::string url;
  bool switched = false;
};

Result<Remediated> remediate(const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                             std::string_view task_id, task_store::StateEdit& edit, const std::string& base,
                             PullRequestCli& cli, const std::optional<std::string>& pre_merge_tip,
                             const worktree::GitTimeLimits& limits) {
  records::StateJson& state = edit.state;
  // The call answers with the mode that was set before, which decides whether there was a switch
  // to record.
  const std::string previous = KORVANE_TRY(config::set_completion_mode(repo_root / ".korvane", "pull_request"));
  const bool switched = previous != "pull_request";
  state.updated_at = now_iso8601();
  if (switched) {
    state.events.push_back({{"type", "completion_mode_switched"},
                            {"timestamp", state.updated_at},
                            {"from", previous},
                            {"to", "pull_request"},
                            {"actor", nullptr}});
    // Written before the pull request is attempted, so the mode switch is on record even if a
    // later step fails.
    KORVANE_TRY(task_store::write_state_edit(task_folder, edit));
  }
  // Has to come before the figures are taken below. It returns nothing, so the pull request is
  // still opened when the base could not be moved back.
  reset_local_base(repo_root, base, pre_merge_tip, limits);
  const std::string branch = "feature/" + std::string(task_id);
  const std::string title = task_title_with_type_prefix(repo_root, task_id, task_id);
  const std::string body =
      pull_request_body(edit.state, "Automated pull request opened by korvane for " + std::string(task_id) + ".");
  const std::string url = KORVANE_TRY(resolve_or_open_pull_request(cli, branch, base, title, body, std::nullopt));
  nlohmann::json opened = {
      {"type", "pull_request_opened"}, {"timestamp", now_iso8601()}, {"url", url}, {"base_branch", base}};
  // The merge is off the local base again: the figures are the branch's own work.
  add_branch_figures(opened, repo_root, base, branch, limits);
  // The resolver may have found a pull request that is already on record; the comparison keeps it
  // from being logged twice. The event must be in the log before the next call, which reads the
  // newest URL from there.
  if (pull_request_differs_from_recorded(state, opened)) state.events.push_back(std::move(opened));
  // Also writes the event appended above. An error here reaches the caller although the pull
  // request already exists.
  KORVANE_TRY(mark_awaiting_merge(task_folder, edit));
  return Remediated{url, switched};
}

}  // namespace

void remediate_pr_required(const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                           std::string_view task_id, task_store::StateEdit& edit, std::string_view base_branch,
                           const platform::AppHandlePtr& app, PullRequestCli& cli,
                           const std::optional<std::string>& pre_merge_tip) {
  const std::string base(base_branch);
  auto done = remediate(repo_root, task_folder, task_id, edit, base, cli, pre_merge_tip,
                        state::services_of(app)->git_time_limits);
  if (done) {
    // Without an app handle no announcement is made; the outcome then shows only in the task's
    // state.
    if (app) {
      emit_to_frontend(app, "korvane:pr-required-remediated",
                       {{"taskId", task_id},
                        {"prUrl", done->url},
                        {"switchedMode", done->switched},
                        {"report", remediation_report(done->url)}});
    }
    return;
  }
  logging::log_error(kReleaseTarget,
                     "[complete_task] PR-required remediation could not open a pull request; completion mode "
                     "switched, task blocked pending manual resolution",
                     {{"error", done.error()}});
  records::StateJson& state = edit.state;
  // `mark_awaiting_merge` can fail after it has set the status, for instance while updating
  // task.md. The pull request is open by then, so no failed merge is recorded.
  if (state.status == "awaiting_merge") return;
  // The work reached neither the base nor a pull request: leave the failed
  // attempt on record, so the completion gate refuses the task.
  state.updated_at = now_iso8601();
  state.events.push_back({{"type", "worktree_merge_failed"},
                          {"timestamp", state.updated_at},
                          {"base_branch", base},
                          {"error", done.error()}});
  // The write error is only logged, since the caller gets no result; the event stays in
  // `edit.state` either way.
  if (auto written = task_store::write_state_edit(task_folder, edit); !written) {
    logging::log_warn(kReleaseTarget, "[remediate_pr_required] failed to record the blocked release",
                      {{"error", written.error()}});
  }
}

}  // namespace korvane::release
