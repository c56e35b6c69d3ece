// commit_excluding_korvane_dir and the filter of vanished paths.
#include "sync/commit_paths.h"

#include <system_error>

namespace korvane::sync {
namespace {

// Files of the project folder that belong to this checkout alone never enter a
// bookkeeping commit, even when a queued path is the whole folder and its own
// ignore file is missing: the sync lock, the MCP port file, the sync log, and
// the temporary files of interrupted writes. Each is written as a pattern whose
// last character is a class: git refuses `add` when an exclusion names an
// ignored file outright ("The following paths are ignored"), and these are
// ignored wherever the scaffold or the repository's exclude file lists them.
constexpr const char* kNeverCommitted[] = {
    ":(top,exclude,glob).korvane/.sync.loc[k]",
    ":(top,exclude,glob).korvane/.mcp-por[t]",
    ":(top,exclude,glob).korvane/sync-log.jso[n]",
    ":(top,exclude,glob).korvane/sync-log.json.tm[p]",
    ":(top,exclude,glob).korvane/**/.*.tmp",
};

std::vector<std::string> with_paths(std::vector<std::string> args, const std::vector<std::string>& paths) {
  std::vector<std::string> spec = bookkeeping_pathspec(paths);
  args.insert(args.end(), spec.begin(), spec.end());
  return args;
}

}  // namespace

std::vector<std::string> bookkeeping_pathspec(const std::vector<std::string>& paths) {
  std::vector<std::string> spec{"--"};
  spec.insert(spec.end(), paths.begin(), paths.end());
  spec.insert(spec.end(), std::begin(kNeverCommitted), std::end(kNeverCommitted));
  return spec;
}

Result<bool> commit_excluding_korvane_dir(const SyncGit& git, const std::vector<std::string>& paths,
                                          const std::string& message) {
  if (paths.empty()) return false;
  const SyncGitRun added = git.local(with_paths({"add", "-A"}, paths));
  if (!added.started()) return fail("failed to spawn git add: " + *added.spawn_error);
  if (!added.ok) return fail("git add failed: " + added.err);
  const SyncGitRun staged = git.local(with_paths({"diff", "--cached", "--quiet"}, paths));
  if (!staged.started()) return fail("failed to spawn git diff --cached: " + *staged.spawn_error);
  if (staged.ok) return false;
  const SyncGitRun committed = git.local(with_paths({"commit", "-m", message, "--only"}, paths));
  if (!committed.started()) return fail("failed to spawn git commit: " + *committed.spawn_error);
  if (!committed.ok) return fail("git commit failed: " + committed.err);
  return true;
}

std::vector<std::string> committable_paths(const SyncGit& git, const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  for (const std::string& path : paths) {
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
