// Skip-worktree bits and the per-worktree excludes file.
#include "git/worktree/skip_worktree.h"

#include <string>
#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "base/utf8.h"
#include "git/worktree/git_runner.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

// Error prefixes the two callers supply, so a failure reads in the words of the operation that hit
// it; only a failure to start ls-files has one fixed text.
struct SkipTexts {
  std::string list_failed;    // followed by the stderr
  std::string spawn_failed;   // followed by the error
  std::string update_failed;  // followed by the stderr
};

// Feeds the paths from ls-files into update-index over standard input, so their number is not
// bound by the command-line length. Both calls run in the same folder because the paths are
// relative to it, and both use NUL separators so names with spaces or line breaks survive
// unquoted.
Result<void> mark_skip_worktree(const fs::path& worktree, const SkipTexts& texts, const GitTimeLimits& limits) {
  auto listed = run_git_call({.folder = worktree, .args = {"ls-files", "-z", "--", ".korvane"}, .limits = limits});
  if (!listed) return fail("Failed to invoke git ls-files .korvane: " + listed.error());
  if (!listed->ok()) return fail(texts.list_failed + listed->err());
  const std::vector<std::string> paths = split_nul(listed->out_bytes());
  // With no tracked file there is nothing to mark, which counts as success.
  if (paths.empty()) return {};
  auto marked = run_git_call({.folder = worktree,
                              .args = {"update-index", "-z", "--skip-worktree", "--stdin"},
                              .input = nul_terminated(paths),
                              .limits = limits});
  if (!marked) return fail(texts.spawn_failed + marked.error());
  if (!marked->ok()) return fail(texts.update_failed + marked->err());
  return {};
}

}  // namespace

Result<void> install_worktree_excludes(const fs::path& worktree, const GitTimeLimits& limits) {
  const std::string dir = worktree.string();
  KORVANE_TRY(
      mark_skip_worktree(worktree,
                         {"git ls-files .korvane failed in " + dir + ": ", "Failed to spawn git update-index --stdin: ",
                          "git update-index --skip-worktree --stdin failed in " + dir + ": "},
                         limits));

  // Has to precede the --worktree setting below: without this extension git keeps no separate
  // configuration for a linked worktree. The switch itself lands in the configuration all
  // worktrees share.
  auto extension =
      run_git_call({.folder = worktree, .args = {"config", "extensions.worktreeConfig", "true"}, .limits = limits});
  if (!extension) return fail("Failed to invoke git config extensions.worktreeConfig: " + extension.error());
  if (!extension->ok()) {
    return fail("git config extensions.worktreeConfig true failed in " + dir + ": " + extension->err());
  }

  auto git_dir_output = run_git_call({.folder = worktree, .args = {"rev-parse", "--git-dir"}, .limits = limits});
  if (!git_dir_output) return fail("Failed to invoke git rev-parse --git-dir: " + git_dir_output.error());
  if (!git_dir_output->ok()) return fail("git rev-parse --git-dir failed in " + dir + ": " + git_dir_output->err());
  fs::path git_dir(git_dir_output->out());
  // Git answers relative to the folder it ran in, not to this process: ".git" for /repo becomes
  // /repo/.git, while an absolute answer is kept.
  if (git_dir.is_relative()) git_dir = worktree / git_dir;

  const fs::path excludes = git_dir / "korvane-excludes";
  // Replaces the whole file, dropping any patterns exclude_in_worktree appended, so
  // create_worktree runs this before it copies assets.
  if (auto written = try_write_file_atomic(excludes, ".korvane\n"); !written) {
    return fail("Failed to write worktree excludes file " + excludes.string() + ": " +
                io_error_text(written.error().error_number));
  }
  if (!is_valid_utf8(excludes.string())) return fail("Excludes path is not valid UTF-8");

  // Set last, so the configuration is not pointed at an excludes file that failed to be written.
  auto configured = run_git_call(
      {.folder = worktree, .args = {"config", "--worktree", "core.excludesFile", excludes.string()}, .limits = limits});
  if (!configured) return fail("Failed to invoke git config --worktree core.excludesFile: " + configured.error());
  if (!configured->ok()) {
    return fail("git config --worktree core.excludesFile failed in " + dir + ": " + configured->err());
  }
  return {};
}

Result<void> mark_korvane_skip_worktree(const fs::path& worktree, const GitTimeLimits& limits) {
  return mark_skip_worktree(worktree,
                            {"git ls-files .korvane failed: ", "Failed to spawn git update-index --skip-worktree: ",
                             "git update-index --skip-worktree failed: "},
                            limits);
}

bool worktree_has_excludes(const fs::path& folder, const GitTimeLimits& limits) {
  auto output = run_git_call({.folder = folder, .args = {"rev-parse", "--git-dir"}, .limits = limits});
  // An empty answer would otherwise make the folder itself pass for the git directory.
  if (!output || !output->ok() || output->out().empty()) return false;
  fs::path git_dir(output->out());
  if (git_dir.is_relative()) git_dir = folder / git_dir;
  std::error_code error;
  // Presence alone counts, not content or configuration; a link counts without being followed, and
  // a lookup error gives false.
  return fs::exists(fs::symlink_status(git_dir / "korvane-excludes", error));
}

}  // namespace korvane::worktree
