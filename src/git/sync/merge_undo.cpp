// undo_stopped_merge: git's abort, checked, and the fallback that needs no
// clean working tree.
#include "git/sync/merge_undo.h"

#include <algorithm>
#include <system_error>

#include "base/logging/log.h"
#include "base/text_lines.h"
#include "base/utf8.h"
#include "git/sync/log_targets.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/url_redaction.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;

std::string undo_redacted(std::string_view text) { return worktree::redact_url_credentials(trim_white_space(text)); }

bool merge_still_in_progress(const SyncGit& git) { return git.local({"rev-parse", "-q", "--verify", "MERGE_HEAD"}).ok; }

bool undo_index_matches_head(const SyncGit& git) {
  return git.local({"diff-index", "--cached", "--quiet", "HEAD", "--"}).ok;
}

std::vector<std::string> undo_nul_list(const SyncGitRun& run) {
  return run.ok ? worktree::split_nul(run.out) : std::vector<std::string>{};
}

bool undo_list_has(const std::vector<std::string>& paths, const std::string& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The paths whose index entries the merge changed, conflicted ones included.
std::vector<std::string> paths_the_merge_staged(const SyncGit& git) {
  std::vector<std::string> paths =
      undo_nul_list(git.local({"diff-index", "--cached", "-z", "--name-only", "HEAD", "--"}));
  // "<mode> <object> <stage>\t<path>" per side of a conflicted path.
  for (const std::string& entry : undo_nul_list(git.local({"ls-files", "-u", "-z"}))) {
    const auto tab = entry.find('\t');
    if (tab == std::string::npos) continue;
    std::string path = entry.substr(tab + 1);
    if (!undo_list_has(paths, path)) paths.push_back(std::move(path));
  }
  return paths;
}

// Of `touched`, the regular files whose working copy differs from what the
// merge staged: written after the merge began, by the builder or the app.
std::vector<std::string> changed_since_the_merge(const SyncGit& git, const std::vector<std::string>& touched) {
  const std::vector<std::string> conflicted =
      undo_nul_list(git.local({"diff", "-z", "--name-only", "--diff-filter=U"}));
  std::vector<std::string> changed;
  for (const std::string& path : undo_nul_list(git.local({"diff", "-z", "--name-only", "--"}))) {
    if (!undo_list_has(touched, path) || undo_list_has(conflicted, path)) continue;
    std::error_code error;
    if (fs::symlink_status(git.root() / path, error).type() == fs::file_type::regular) changed.push_back(path);
  }
  return changed;
}

// Takes away what the merge alone brought to `path`: a file or a link, never
// what a link points at; a folder is left.
void remove_merged_entry(const SyncGit& git, const std::string& path) {
  std::error_code error;
  const fs::path entry = git.root() / path;
  const fs::file_status status = fs::symlink_status(entry, error);
  if (error || fs::is_directory(status) || !fs::exists(status)) return;
  fs::remove(entry, error);
}

// Puts the index and the files the merge touched back to HEAD and forgets the
// merge; the first failure's text, none when all went through.
std::optional<std::string> put_back_without_abort(const SyncGit& git, std::vector<std::string>& kept) {
  const std::vector<std::string> touched = paths_the_merge_staged(git);
  kept = changed_since_the_merge(git, touched);
  const SyncGitRun reset = git.local({"read-tree", "HEAD"});
  if (!reset.ok) return "git read-tree HEAD: " + undo_redacted(reset.error_text());

  std::vector<std::string> checkout = {"checkout-index", "-f", "-q", "--"};
  const std::size_t first = checkout.size();
  std::vector<std::string> listed = {"--literal-pathspecs", "ls-files", "-z", "--"};
  listed.insert(listed.end(), touched.begin(), touched.end());
  const std::vector<std::string> in_head = touched.empty() ? touched : undo_nul_list(git.local(std::move(listed)));
  for (const std::string& path : touched) {
    if (undo_list_has(kept, path)) continue;
    if (undo_list_has(in_head, path)) {
      checkout.push_back(path);
    } else {
      remove_merged_entry(git, path);
    }
  }
  if (checkout.size() > first) {
    const SyncGitRun written = git.local(std::move(checkout));
    if (!written.ok) return "git checkout-index: " + undo_redacted(written.error_text());
  }
  const SyncGitRun quit = git.local({"merge", "--quit"});
  if (!quit.ok) return "git merge --quit: " + undo_redacted(quit.error_text());
  return std::nullopt;
}

}  // namespace

MergeUndo undo_stopped_merge(const SyncGit& git) {
  const SyncGitRun aborted = git.local({"merge", "--abort"});
  if (aborted.ok && !merge_still_in_progress(git)) return {.undone = true};
  const std::string abort_error = aborted.ok ? "MERGE_HEAD stayed" : undo_redacted(aborted.error_text());
  logging::log_warn(kAutoHealTarget, "git merge --abort failed \u2014 putting the checkout back without it",
                    {{"error", abort_error}});

  std::vector<std::string> kept;
  const std::optional<std::string> failure = put_back_without_abort(git, kept);
  if (!failure && !merge_still_in_progress(git) && undo_index_matches_head(git)) {
    std::string note = "git merge --abort failed (" + abort_error +
                       "); the checkout was put back to its commit before the merge without it";
    if (!kept.empty()) note += "; changed during the merge and kept as they are: " + join_texts(kept, ", ");
    logging::log_info(kAutoHealTarget, "merge undone without git's abort", {{"kept", join_texts(kept, ", ")}});
    return {.undone = true, .note = std::move(note)};
  }
  const std::string detail = failure ? *failure : std::string("the index still differs from HEAD");
  logging::log_warn(kAutoHealTarget, "merge could not be undone", {{"error", detail}});
  return {.undone = false,
          .note = "the merge could not be undone: git merge --abort failed (" + abort_error + ") and so did " + detail +
                  (merge_still_in_progress(git) ? "; the checkout is still in the middle of the merge" : "")};
}

std::string with_undo_note(std::string message, const MergeUndo& undo) {
  if (undo.note.empty()) return message;
  if (!message.empty()) message += '\n';
  message += undo.note;
  return message;
}

}  // namespace korvane::sync
