// commit_paths, the bookkeeping commit over it, and the filter of vanished paths.
#include "git/sync/commit_paths.h"

#include <set>
#include <system_error>

#include "base/text_lines.h"
#include "base/utf8.h"
#include "store/config/project_scaffold.h"
#include "git/worktree/git_runner.h"

namespace korvane::sync {
namespace {

// Files of the project folder that belong to this checkout alone never enter a
// bookkeeping commit, even when a queued path is the whole folder and its own
// ignore file is missing or older: the checkout's own files and folders (sync
// lock, port file, sync log, run statuses, sessions, ...) and the temporary
// files of interrupted writes. Each is written as a pattern whose last
// character is a class: git refuses `add` when an exclusion names an ignored
// file outright ("The following paths are ignored"), and these are ignored
// wherever the scaffold or the repository's exclude file lists them. A folder
// is excluded with everything below it.
const std::vector<std::string>& never_committed() {
  static const std::vector<std::string> patterns = [] {
    std::vector<std::string> out;
    for (const std::string& path : config::checkout_own_paths()) {
      const std::string pattern =
          ":(top,exclude,glob)" + path.substr(0, path.size() - 1) + "[" + path.substr(path.size() - 1) + "]";
      out.push_back(pattern);
      out.push_back(pattern + "/**");
    }
    out.emplace_back(":(top,exclude,glob).korvane/sync-log.json.tm[p]");
    out.emplace_back(":(top,exclude,glob).korvane/**/.*.tmp");
    return out;
  }();
  return patterns;
}

// One step of commit_paths: git -C <dir> <args> -- <paths>, never prompting.
Result<worktree::GitOutput> commit_step(const std::filesystem::path& dir, std::vector<std::string> args,
                                        const std::vector<std::string>& paths, const worktree::GitTimeLimits& limits) {
  args.insert(args.begin(), {"-C", dir.string()});
  args.push_back("--");
  args.insert(args.end(), paths.begin(), paths.end());
  return worktree::run_git_call(
      {.folder = {}, .args = std::move(args), .env = {{"GIT_TERMINAL_PROMPT", "0"}}, .limits = limits});
}

}  // namespace

std::vector<std::string> bookkeeping_pathspec(const std::vector<std::string>& paths) {
  std::vector<std::string> spec{"--"};
  spec.insert(spec.end(), paths.begin(), paths.end());
  spec.insert(spec.end(), never_committed().begin(), never_committed().end());
  return spec;
}

Result<bool> commit_paths(const std::filesystem::path& dir, const std::vector<std::string>& paths,
                          const std::string& message, const worktree::GitTimeLimits& limits) {
  if (paths.empty()) return false;
  const auto added = commit_step(dir, {"add", "-A"}, paths, limits);
  if (!added) return fail("failed to spawn git add: " + added.error());
  if (!added->ok()) return fail("git add failed: " + added->err());
  const auto staged = commit_step(dir, {"diff", "--cached", "--quiet"}, paths, limits);
  if (!staged) return fail("failed to spawn git diff --cached: " + staged.error());
  if (staged->ok()) return false;
  const auto committed = commit_step(dir, {"commit", "-m", message, "--only"}, paths, limits);
  if (!committed) return fail("failed to spawn git commit: " + committed.error());
  if (!committed->ok()) return fail("git commit failed: " + committed->err());
  return true;
}

Result<bool> commit_excluding_korvane_dir(const SyncGit& git, const std::vector<std::string>& paths,
                                          const std::string& message) {
  if (paths.empty()) return false;
  std::vector<std::string> spec = paths;
  spec.insert(spec.end(), never_committed().begin(), never_committed().end());
  return commit_paths(git.root(), spec, message, git.timing().local_limits);
}

std::vector<std::string> committable_paths(const SyncGit& git, const std::vector<std::string>& paths) {
  // A path the ignore files list now and git does not track (queued before
  // the same start added it to the ignore file) makes `git add` refuse the batch.
  std::set<std::string> ignored;
  if (!paths.empty()) {
    std::vector<std::string> check = {"check-ignore", "--"};
    check.insert(check.end(), paths.begin(), paths.end());
    const SyncGitRun listed = git.local(std::move(check));
    for (std::string_view line : split_lines(listed.out)) {
      line = trim_white_space(line);
      if (!line.empty()) ignored.emplace(line);
    }
  }
  std::vector<std::string> kept;
  for (const std::string& path : paths) {
    if (ignored.contains(path)) continue;
    std::error_code error;
    if (std::filesystem::symlink_status(git.root() / path, error).type() != std::filesystem::file_type::not_found) {
      kept.push_back(path);
      continue;
    }
    const SyncGitRun tracked = git.local({"ls-files", "--error-unmatch", "--", path});
    if (tracked.ok) kept.push_back(path);
  }
  return kept;
}

}  // namespace korvane::sync
