// Auto-heal, step by step: stragglers, merge, the allowlist, the heal, the
// conclusion and the push.
#include "git/sync/auto_heal.h"

#include <algorithm>
#include <optional>

#include "base/text_lines.h"
#include "base/utf8.h"
#include "base/logging/log.h"
#include "git/sync/artifact_queue.h"
#include "git/sync/commit_paths.h"
#include "git/sync/log_targets.h"
#include "git/sync/merge_undo.h"
#include "git/sync/memory_reconcile.h"
#include "git/sync/shared_conflicts.h"
#include "git/sync/rewritten_base.h"
#include "git/sync/sync_outcome_recorder.h"
#include "git/sync/taken_project_files.h"
#include "git/sync/tree_status.h"
#include "git/sync_state/sync_flags.h"
#include "git/worktree/url_redaction.h"

namespace korvane::sync {
namespace {

using records::SyncOutcome;
namespace outcome = records::outcome;

constexpr std::string_view kReconcileMessage = "chore(korvane): reconcile memory bookkeeping";

std::string heal_redacted(std::string_view text) { return worktree::redact_url_credentials(text); }

std::string heal_conflict_message(const std::string& error_text, const std::vector<std::string>& paths) {
  if (error_text.empty()) return "merge conflict in: " + join_texts(paths, ", ");
  return error_text + "\nconflicting paths: " + join_texts(paths, ", ");
}

records::ConflictKind heal_conflict_kind(const std::vector<std::string>& paths) {
  const bool work_state_only = std::all_of(paths.begin(), paths.end(), [](const std::string& path) {
    return path.starts_with(".korvane/tasks/") || path.starts_with(".korvane/backlog/");
  });
  return work_state_only ? records::ConflictKind::workState : records::ConflictKind::source;
}

std::string_view heal_conflict_kind_name(records::ConflictKind kind) {
  return kind == records::ConflictKind::workState ? "workState" : "source";
}

// The pending .korvane/ changes, one commit per group, so the merge does not trip over them.
void commit_straggler_groups(const SyncCycle& cycle, const SyncGit& git) {
  for (const ChangeGroup& group : korvane_tree_status(cycle.root, cycle.timing.local_limits)) {
    const std::string label = sync_commit_scope_label(group.scope);
    const std::string message = artifact_commit_message(label, trim_white_space(group.summary));
    auto committed = commit_excluding_korvane_dir(git, group.paths, message);
    if (committed) {
      logging::log_info(kAutoHealTarget, "committed straggler group before merge",
                        {{"scope", label}, {"committed", *committed}});
    } else {
      logging::log_warn(kAutoHealTarget,
                        "straggler commit failed before merge (continuing \u2014 the merge may still surface it)",
                        {{"scope", label}, {"error", heal_redacted(committed.error())}});
    }
  }
}

std::string head_before_merge(const SyncGit& git) {
  const SyncGitRun head = git.local({"rev-parse", "--verify", "HEAD"});
  if (!head.ok) return "HEAD";
  std::string revision(trim_white_space(head.out));
  return revision.empty() ? "HEAD" : revision;
}

std::vector<std::string> unmerged_paths(const SyncGit& git) {
  const SyncGitRun listed = git.local({"diff", "--name-only", "--diff-filter=U"});
  std::vector<std::string> paths;
  if (!listed.ok) return paths;
  for (std::string_view line : split_lines(listed.out)) {
    line = trim_white_space(line);
    if (!line.empty()) paths.emplace_back(line);
  }
  return paths;
}

// The outcome says what the undo left: an abort that failed is never told as done.
MergeUndo abort_merge(const SyncGit& git) { return undo_stopped_merge(git); }

SyncOutcome abort_to_conflict(const SyncGit& git, const std::string& error_text, const std::vector<std::string>& paths,
                              records::ConflictKind kind) {
  const MergeUndo undo = abort_merge(git);
  return outcome::Conflict{with_undo_note(heal_conflict_message(error_text, paths), undo), utc_now_rfc3339(), kind};
}

// The remote side of every conflicted file that the heal does not rewrite
// itself: the shared single files, and memory files that no step here writes.
// Taken before anything is written, so an abort on a failure leaves the tree
// exactly as before the merge. Paths that could not be taken, with git's text.
std::pair<std::vector<std::string>, std::string> take_remote_sides(const SyncGit& git,
                                                                   const std::vector<std::string>& conflicted) {
  std::vector<std::string> failed;
  std::string first_error;
  for (const std::string& path : conflicted) {
    if (is_reconciled_memory_log(path)) continue;
    const SyncGitRun taken = git.local({"checkout", "--theirs", "--", path});
    if (taken.ok) continue;
    if (failed.empty()) first_error = heal_redacted(taken.error_text());
    failed.push_back(path);
  }
  return {failed, first_error};
}

// Stages the project folder without the checkout's own files, then the settled
// conflicted paths by name: a sync log that an older project tracks is one of
// them, and it must be marked resolved even though new ones never enter a commit.
void stage_bookkeeping(const SyncGit& git, const std::vector<std::string>& conflicted) {
  std::vector<std::string> add = {"add", "-A"};
  for (std::string& part : bookkeeping_pathspec({".korvane/"})) add.push_back(std::move(part));
  SyncGitRun added = git.local(std::move(add));
  if (added.ok && !conflicted.empty()) {
    std::vector<std::string> settled = {"add", "-A", "--"};
    settled.insert(settled.end(), conflicted.begin(), conflicted.end());
    added = git.local(std::move(settled));
  }
  if (added.started() && !added.ok) {
    logging::log_warn(kAutoHealTarget, "git add of resolved .korvane bookkeeping failed",
                      {{"stderr", heal_redacted(added.err)}});
  }
}

// The merge commit, or the commit of what the heal changed after a merge that
// committed itself; none when the run goes on to the push.
std::optional<SyncOutcome> conclude_heal(const SyncGit& git) {
  if (merge_head_exists(git)) {
    const SyncGitRun committed = git.local({"commit", "--no-edit"});
    if (committed.ok) {
      logging::log_info(kAutoHealTarget, "merge commit landed");
      return std::nullopt;
    }
    const std::string error =
        committed.started() ? heal_redacted(committed.err) : "spawn failed: " + heal_redacted(*committed.spawn_error);
    logging::log_warn(kAutoHealTarget,
                      "merge commit failed \u2014 aborting the merge and returning a non-latching SoftFailure",
                      {{"stderr", error}});
    const MergeUndo undo = abort_merge(git);
    return outcome::SoftFailure{with_undo_note("auto-heal merge commit failed: " + error, undo), utc_now_rfc3339()};
  }
  // Only the project folder: the builder's staged source changes stay staged
  // and never ride along in a bookkeeping commit that is pushed next.
  std::vector<std::string> reconcile = {"commit", "-m", std::string(kReconcileMessage)};
  for (std::string& part : bookkeeping_pathspec({".korvane/"})) reconcile.push_back(std::move(part));
  const SyncGitRun reconciled = git.local(std::move(reconcile));
  logging::log_info(kAutoHealTarget, "clean merge already committed; reconcile-delta commit attempted",
                    {{"reconcile_committed", reconciled.ok}});
  return std::nullopt;
}

}  // namespace

SyncOutcome publish_reconciled_base(const SyncCycle& cycle, const SyncGit& git, std::uint32_t behind) {
  const std::uint32_t ahead_before = count_ahead_behind(git, cycle.base).first;
  if (!cycle.pushes_on_its_own()) {
    // The builder publishes the base branch: the heal stays here, and the
    // window counts the commits that wait for the builder's push.
    const auto [ahead, behind_now] = count_ahead_behind(git, cycle.base);
    {
      auto held = cycle.status->lock();
      if (!held.poisoned()) {
        held->commits_ahead = ahead;
        held->commits_behind = behind_now;
      }
    }
    refresh_push_overdue(*cycle.status);
    logging::log_info(kAutoHealTarget, "auto-heal complete \u2014 kept local, automatic push is off",
                      {{"waiting_to_publish", ahead}, {"behind", behind_now}});
    return outcome::Synced{behind, utc_now_rfc3339()};
  }
  const SyncGitRun push = git.remote({"push", "--no-verify", "origin", base_refspec(cycle.base)});
  const bool pushed = push.ok;
  if (!pushed) {
    logging::log_warn(kAutoHealTarget, "push of healed base failed (merge landed locally; next push tick retries)",
                      {{"stderr", heal_redacted(push.error_text())}});
  }
  const auto [ahead, behind_now] = count_ahead_behind(git, cycle.base);
  {
    auto held = cycle.status->lock();
    if (!held.poisoned()) {
      held->commits_ahead = ahead;
      held->commits_behind = behind_now;
    }
  }
  if (pushed && ahead_before > 0) {
    const SyncOutcome published = outcome::Pushed{ahead_before, utc_now_rfc3339()};
    record_sync_outcome(cycle.project_folder, published);
    auto held = cycle.status->lock();
    if (!held.poisoned()) held->last_push = published;
  }
  logging::log_info(kAutoHealTarget, "auto-heal complete \u2014 healthy Synced outcome",
                    {{"pushed", pushed}, {"ahead", ahead}, {"behind", behind_now}});
  return outcome::Synced{behind, utc_now_rfc3339()};
}

bool merge_head_exists(const SyncGit& git) { return git.local({"rev-parse", "-q", "--verify", "MERGE_HEAD"}).ok; }

records::SyncOutcome run_auto_heal(const SyncCycle& cycle, std::uint32_t behind) {
  logging::log_info(kAutoHealTarget, "auto-heal start", {{"base", cycle.base}, {"behind", behind}});
  if (sync_state::is_sync_offline(*cycle.status)) {
    logging::log_info(kAutoHealTarget, "auto-heal skipped: offline/paused");
    return outcome::SoftFailure{"auto-heal skipped: sync is offline or paused", utc_now_rfc3339()};
  }
  const SyncGit git = cycle.git();
  // A run status an older version committed would otherwise meet the other
  // side's at every merge.
  (void)stop_tracking_checkout_own_files(git);
  commit_straggler_groups(cycle, git);
  const std::string ours = head_before_merge(git);
  const std::string incoming = "refs/remotes/origin/" + cycle.base;
  // What a merged pull request took away from the team's folder comes back in
  // a commit on top of origin's, merged in its place and published with the heal.
  const std::optional<PutBack> put_back =
      commit_putting_back(git, ours, incoming, cycle.base, project_files_taken_by_merges(git, ours, incoming));
  const std::string theirs = put_back ? put_back->commit : incoming;

  // The put-back commit is merged under the message origin's branch would give.
  std::vector<std::string> merge = {"merge", "--no-edit"};
  if (put_back) merge.insert(merge.end(), {"-m", "Merge remote-tracking branch 'origin/" + cycle.base + "'"});
  merge.insert(merge.end(), {"--end-of-options", theirs});
  const SyncGitRun merged = git.local(std::move(merge));
  if (!merged.started()) {
    const std::string error = heal_redacted(*merged.spawn_error);
    logging::log_warn(kAutoHealTarget, "merge spawn failed", {{"error", error}});
    return outcome::SoftFailure{"auto-heal merge spawn failed: " + error, utc_now_rfc3339()};
  }
  const std::string merge_stderr = heal_redacted(merged.err);
  const std::vector<std::string> conflicted = unmerged_paths(git);
  logging::log_info(kAutoHealTarget, "merge completed",
                    {{"merge_ok", merged.ok},
                     {"unmerged_count", conflicted.size()},
                     {"unmerged", join_texts(conflicted, ", ")},
                     {"merge_stderr", merge_stderr}});

  if (!merged.ok && conflicted.empty()) {
    if (merge_head_exists(git)) {
      if (const MergeUndo undo = abort_merge(git); !undo.undone) {
        return outcome::SoftFailure{with_undo_note(merge_stderr, undo), utc_now_rfc3339()};
      }
    }
    // Git will not make a merge over staged work; the own commits (bookkeeping
    // alone here) are replayed onto origin in a private index instead.
    if (has_staged_source_changes(git)) {
      logging::log_info(kAutoHealTarget, "merge refused over staged changes \u2014 replaying instead",
                        {{"merge_stderr", merge_stderr}});
      return replay_own_commits(cycle, own_commits_ahead(git, cycle.base), behind, ReplayReason::staged_changes);
    }
    const std::string message = merge_stderr.empty() ? "auto-heal merge failed" : merge_stderr;
    logging::log_warn(kAutoHealTarget,
                      "merge failed with no conflicts (e.g. unrelated dirty tree) \u2014 aborting to a non-latching "
                      "SoftFailure",
                      {{"message", message}});
    return outcome::SoftFailure{message, utc_now_rfc3339()};
  }

  // Shared work state and the checkout's own files are settled first; only
  // what no rule unites is left for the allowlist to judge.
  const SettledConflicts shared = settle_shared_conflicts(git, conflicted);
  std::vector<std::string> remaining;
  std::vector<std::string> to_stage;
  for (const std::string& path : conflicted) {
    const bool untracked = std::find(shared.untracked.begin(), shared.untracked.end(), path) != shared.untracked.end();
    const bool united = std::find(shared.merged.begin(), shared.merged.end(), path) != shared.merged.end();
    if (!untracked && !united) remaining.push_back(path);
    if (!untracked) to_stage.push_back(path);
  }
  const std::vector<std::string> out_of_allowlist = collect_matching_paths(remaining);
  if (!out_of_allowlist.empty()) {
    const records::ConflictKind kind = heal_conflict_kind(out_of_allowlist);
    logging::log_warn(
        kAutoHealTarget, "genuine unhealable conflict \u2014 merge aborted, surfacing Conflict (no auto-pick)",
        {{"kind", heal_conflict_kind_name(kind)}, {"out_of_allowlist", join_texts(out_of_allowlist, ", ")}});
    return abort_to_conflict(git, merge_stderr, out_of_allowlist, kind);
  }

  // Conflict markers are never committed: every conflicted path is settled
  // below, or the merge is aborted.
  if (const auto [failed, error] = take_remote_sides(git, remaining); !failed.empty()) {
    logging::log_warn(kAutoHealTarget,
                      "remote side of a bookkeeping file unavailable \u2014 merge aborted, surfacing Conflict",
                      {{"paths", join_texts(failed, ", ")}, {"error", error}});
    return abort_to_conflict(git, error, failed, records::ConflictKind::source);
  }
  const std::vector<UnresolvedMemoryLog> unresolved =
      reconcile_memory_logs(git, {.ours = ours, .theirs = theirs}, conflicted, cycle.app);
  if (!unresolved.empty()) {
    std::vector<std::string> paths;
    for (const UnresolvedMemoryLog& log : unresolved) paths.push_back(log.path);
    logging::log_warn(kAutoHealTarget, "memory log left conflicted \u2014 merge aborted, surfacing Conflict",
                      {{"paths", join_texts(paths, ", ")}, {"error", unresolved.front().error}});
    return abort_to_conflict(git, unresolved.front().error, paths, records::ConflictKind::source);
  }
  stage_bookkeeping(git, to_stage);
  if (auto failed = conclude_heal(git)) return *failed;
  if (put_back) record_sync_outcome(cycle.project_folder, outcome::Committed{put_back->message, utc_now_rfc3339()});
  return publish_reconciled_base(cycle, git, behind);
}

}  // namespace korvane::sync
