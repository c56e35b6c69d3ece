// complete_task_release: the merge road and the pull-request road of a release.
#include "pipeline/release/task_release.h"

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "base/utf8.h"
#include "store/config/config_file.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "pipeline/release/merge_outcome.h"
#include "pipeline/release/pr_required_remediation.h"
#include "git/readiness/push_rejection.h"
#include "pipeline/release/release_internal.h"
#include "store/task_store/task_event_queries.h"
#include "store/task_store/load_task.h"
#include "git/worktree/branch_merge.h"
#include "git/worktree/completion_probe.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/korvane_link.h"
#include "git/worktree/remote_branch.h"
#include "git/worktree/repo_queries.h"
#include "git/worktree/task_worktree.h"
#include "git/worktree/timed_git.h"
#include "git/worktree/url_redaction.h"
#include "git/worktree/worktree_remove.h"
#include "git/sync/pull_cycle.h"
#include "git/sync/orchestrator_handle.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::release {
namespace {

bool has_event(const records::StateJson& state, std::string_view type) {
  for (const nlohmann::json& event : state.events) {
    auto found = event.is_object() ? event.find("type") : event.end();
    if (event.is_object() && found != event.end() && found->is_string() &&
        found->get_ref<const std::string&>() == type) {
      return true;
    }
  }
  return false;
}

// Why the worktree and the task branch must stay although a merge was
// recorded; none when the host reports the task's pull request merged from
// feature/<id>. The pull request asked about is the one the task recorded,
// else the one of its branch.
std::optional<std::string> unconfirmed_merge(PullRequestCli& cli, const records::StateJson& state,
                                             std::string_view task_id) {
  const std::string branch = "feature/" + std::string(task_id);
  const std::string ref = latest_pull_request_url(state).value_or(branch);
  auto viewed = cli.view(ref);
  if (!viewed) return "the host could not be asked about pull request " + ref + ": " + viewed.error();
  if (!*viewed) return "the host has no pull request " + ref;
  if ((*viewed)->state != "MERGED") {
    return "the host reports pull request " + ref + " as '" + (*viewed)->state + "', not merged";
  }
  if ((*viewed)->head_branch != branch) {
    return "pull request " + ref + " merged the branch '" + (*viewed)->head_branch + "', not '" + branch + "'";
  }
  return std::nullopt;
}

Result<void> pull_request_road(const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                               std::string_view task_id, task_store::StateEdit& edit, PullRequestCli& cli,
                               const worktree::GitTimeLimits& limits) {
  records::StateJson& state = edit.state;
  if (!has_event(state, "pull_request_merged")) return {};
  state.updated_at = now_iso8601();
  // The task's figures are its branch's as it merged, measured while the branch is here:
  // a merge on the host leaves none on this checkout to count.
  if (state.worktree_base_branch) {
    for (auto event = state.events.rbegin(); event != state.events.rend(); ++event) {
      if (!event->is_object() || event->value("type", "") != "pull_request_merged") continue;
      add_branch_figures(*event, repo_root, *state.worktree_base_branch, "feature/" + std::string(task_id), limits);
      break;
    }
  }
  if (std::optional<std::string> doubt = unconfirmed_merge(cli, state, task_id)) {
    // The worktree may hold the only copy of the work: it goes only on the host's word.
    logging::log_warn(kReleaseTarget, "[complete_task] PR-mode worktree and branch kept: the merge is not confirmed",
                      {{"task_id", task_id}, {"reason", *doubt}});
    state.events.push_back({{"type", "worktree_removed"},
                            {"timestamp", state.updated_at},
                            {"reason", "pull_request_mode"},
                            {"outcome", worktree::removal_outcome_name(worktree::RemovalOutcome::not_removed)},
                            {"detail", *doubt}});
    return task_store::write_state_edit(task_folder, edit);
  }
  auto removed = worktree::remove_worktree(repo_root, task_id, {.delete_branch = true, .limits = limits});
  if (!removed) {
    logging::log_warn(kReleaseTarget, "[complete_task] PR-mode worktree remove failed", {{"error", removed.error()}});
  }
  state.worktree_path.reset();
  state.worktree_base_branch.reset();
  state.events.push_back(
      {{"type", "worktree_removed"}, {"timestamp", state.updated_at}, {"reason", "pull_request_mode"}});
  return task_store::write_state_edit(task_folder, edit);
}

enum class Publish { done_or_skipped, failed, handed_to_remediation };

// Brings the local base up to date with origin's before the task lands on it,
// through the sync's own pull (a fetch and a fast-forward when only behind,
// under the sync lock): a squash onto a stale base would be refused by the
// remote. The running sync's status cell hears of it, so the status bar shows
// the base as it now stands. A base that stays behind (diverged, or the fetch
// failed) is merged onto all the same; its push then tells.
void pull_base_before_merge(const std::filesystem::path& repo_root, const std::string& base,
                            const platform::AppHandlePtr& app) {
  const worktree::GitTimeLimits limits = state::services_of(app)->git_time_limits;
  if (!worktree::has_origin_remote(repo_root, limits)) return;
  sync::SyncStatusCellPtr status;
  if (auto state = app ? app->state<state::AppState>() : nullptr) {
    auto held = state->sync_orchestrator.lock();
    if (!held.poisoned() && *held) status = (*held)->status();
  }
  const std::filesystem::path project_folder = repo_root / ".korvane";
  if (!status) status = sync::make_sync_status_cell(project_folder, base);
  (void)sync::run_pull_cycle({.root = repo_root,
                              .project_folder = project_folder,
                              .base = base,
                              .status = status,
                              .app = app,
                              .timing = {.local_limits = limits}},
                             "before merge");
}

// Publishes the merged base branch; a refusal that asks for pull requests goes
// to the remediation, any other warns and reports the push as failed with
// git's words in `refusal`.
Publish publish_base(const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                     std::string_view task_id, task_store::StateEdit& edit, const std::string& base,
                     const platform::AppHandlePtr& app, PullRequestCli& cli,
                     const std::optional<std::string>& pre_merge_tip, std::string& refusal) {
  if (!worktree::has_origin_remote(repo_root, state::services_of(app)->git_time_limits))
    return Publish::done_or_skipped;
  // The refspec is written out in full, so no branch name can make it a forced update or another ref.
  const std::string ref = "refs/heads/" + base;
  auto pushed = worktree::run_remote_git({.folder = repo_root,
                                          .args = {"push", "origin", ref + ":" + ref},
                                          .limits = state::services_of(app)->git_time_limits});
  if (pushed && pushed->ok()) return Publish::done_or_skipped;
  if (!pushed) {
    refusal = worktree::redact_url_credentials(pushed.error());
    logging::log_warn(kReleaseTarget, "[complete_task] base publish could not be started", {{"error", refusal}});
    return Publish::failed;
  }
  const std::string stderr_text = pushed->timed_out()
                                      ? worktree::remote_git_timeout_text("push", worktree::kRemoteGitTimeLimit)
                                      : sanitize_utf8(pushed->process.err);
  if (readiness::classify_push_rejection(stderr_text) == readiness::PushRejection::pull_request_required) {
    remediate_pr_required(repo_root, task_folder, task_id, edit, base, app, cli, pre_merge_tip);
    return Publish::handed_to_remediation;
  }
  refusal = worktree::redact_url_credentials(trim_white_space(stderr_text));
  logging::log_warn(kReleaseTarget,
                    "[remediate_pr_required] base publish failed with a non-pull-request-required error; leaving "
                    "merge-mode completion untouched",
                    {{"stderr", refusal}});
  return Publish::failed;
}

// Worktree, local and remote task branch, after a merge that landed.
std::optional<worktree::RemovalOutcome> clean_up_after_merge(const std::filesystem::path& repo_root,
                                                             std::string_view task_id, records::StateJson& state,
                                                             const std::string& base, bool base_published,
                                                             const worktree::GitTimeLimits& limits) {
  std::optional<worktree::RemovalOutcome> removal;
  worktree::RemovalOptions options{.delete_branch = true, .merged_into = base, .limits = limits};
  auto removed = worktree::remove_worktree(repo_root, task_id, options);
  if (!removed) {
    logging::log_warn(kReleaseTarget, "[complete_task] worktree remove failed", {{"error", removed.error()}});
  } else {
    removal = *removed;
  }
  if (!removal || *removal != worktree::RemovalOutcome::not_removed) {
    state.worktree_path.reset();
    state.worktree_base_branch.reset();
  }
  nlohmann::json outcome = removal ? nlohmann::json(worktree::removal_outcome_name(*removal)) : nlohmann::json(nullptr);
  state.events.push_back({{"type", "worktree_removed"}, {"timestamp", now_iso8601()}, {"outcome", outcome}});

  // The remote branch goes only once the removal found the work in the base:
  // an error or "not_removed" leaves it as the copy of the work.
  if (!removal || *removal == worktree::RemovalOutcome::not_removed) return removal;
  // While the merge is on this checkout only, the remote task branch is the
  // one copy of the work that others can reach: it stays.
  if (!base_published) return removal;
  const std::string branch = "feature/" + std::string(task_id);
  worktree::RemoteDeleteOutcome remote = worktree::delete_remote_branch(repo_root, task_id, true, limits);
  if (remote.kind == worktree::RemoteDeleteOutcome::Kind::deleted) {
    state.events.push_back({{"type", "remote_branch_deleted"}, {"timestamp", now_iso8601()}, {"branch", branch}});
  } else if (remote.kind == worktree::RemoteDeleteOutcome::Kind::failed) {
    state.events.push_back({{"type", "remote_branch_delete_failed"},
                            {"timestamp", now_iso8601()},
                            {"branch", branch},
                            {"reason", remote.text}});
  }
  return removal;
}

Result<void> merge_road(const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                        std::string_view task_id, task_store::StateEdit& edit, const std::string& base,
                        const std::string& mode, const platform::AppHandlePtr& app, PullRequestCli& cli) {
  records::StateJson& state = edit.state;
  pull_base_before_merge(repo_root, base, app);
  const worktree::GitTimeLimits limits = state::services_of(app)->git_time_limits;
  auto tip =
      worktree::run_git_call({.folder = repo_root,
                              .args = {"rev-parse", "--verify", "--quiet", "--end-of-options", "refs/heads/" + base},
                              .limits = limits});
  const std::optional<std::string> pre_merge_tip =
      tip && tip->ok() && !tip->out().empty() ? std::optional<std::string>(tip->out()) : std::nullopt;
  std::optional<std::string> title;
  if (auto document = task_store::read_task_md(task_folder)) title = worktree::first_task_heading(*document);
  const MergeAttempt attempt = worktree::merge_worktree(repo_root, task_id, base, title, limits);
  Publish published = Publish::done_or_skipped;
  std::string refusal;
  if (attempt && std::holds_alternative<worktree::MergeMerged>(*attempt)) {
    published = publish_base(repo_root, task_folder, task_id, edit, base, app, cli, pre_merge_tip, refusal);
    if (published == Publish::handed_to_remediation) return {};
  }
  state.updated_at = now_iso8601();
  std::optional<ReleaseBlock> block =
      record_merge_outcome(repo_root, task_id, base, state.updated_at, state, attempt, limits);
  // The merge is on this checkout only: the task's page says so, with git's reason, never "merged into" the base.
  if (!block && published == Publish::failed)
    state.events.push_back({{"type", "base_publish_failed"},
                            {"timestamp", state.updated_at},
                            {"base_branch", base},
                            {"reason", refusal.empty() ? std::string("the push was refused") : refusal}});
  const std::string shape =
      state.worktree_path
          ? std::string(worktree::worktree_korvane_shape(worktree::task_worktree_path(repo_root, task_id)))
          : "unknown";
  std::optional<worktree::RemovalOutcome> removal;
  if (!block) {
    removal = clean_up_after_merge(repo_root, task_id, state, base, published != Publish::failed, limits);
    if (app) emit_to_frontend(app, "korvane:base-branch-advanced", {{"baseBranch", base}});
    if (app && published == Publish::failed) {
      emit_to_frontend(app, "korvane:sync-toast",
                       {{"message", "The merge of " + std::string(task_id) + " is not on origin yet: pushing " + base +
                                        " failed, so its remote branch feature/" + std::string(task_id) +
                                        " was kept. Sync publishes the merge with the next push."},
                        {"severity", "warning"}});
    }
  }
  // git ran for a while since the state was read: only this release's changes are written.
  Result<void> written = task_store::write_state_edit(task_folder, edit);
  if (std::optional<std::string> problem = worktree::completion_write_problem(written, task_folder)) {
    worktree::log_completion_state_write_failure(
        worktree::collect_completion_probe(repo_root, task_folder, removal, shape, limits, mode), *problem);
  }
  if (app && block) emit_to_frontend(app, "korvane:release-blocked", release_block_to_json(*block));
  return written;
}

}  // namespace

Result<void> complete_task_release(const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                                   std::string_view task_id, task_store::StateEdit& edit,
                                   const platform::AppHandlePtr& app, PullRequestCli& cli) {
  if (!edit.state.worktree_base_branch) return {};
  const std::string base = *edit.state.worktree_base_branch;
  const std::string mode = config::configured_completion_mode(repo_root / ".korvane");
  // A merged pull request put the work on the host's base branch already: merging
  // the task branch here as well would land it twice, whatever the mode is now.
  if (mode == "pull_request" || pull_request_merge_is_current(edit.state)) {
    return pull_request_road(repo_root, task_folder, task_id, edit, cli, state::services_of(app)->git_time_limits);
  }
  return merge_road(repo_root, task_folder, task_id, edit, base, mode, app, cli);
}

Result<void> complete_task_release(const std::filesystem::path& repo_root, const std::filesystem::path& task_folder,
                                   std::string_view task_id, task_store::StateEdit& edit,
                                   const platform::AppHandlePtr& app) {
  GhPullRequestCli cli(repo_root);
  return complete_task_release(repo_root, task_folder, task_id, edit, app, cli);
}

}  // namespace korvane::release
