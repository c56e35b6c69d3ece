// merge_base_into_worktree: the in-memory merge, its automatic resolutions, and
// the one rewrite of the worktree.
#include "git/worktree/base_merge.h"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>

#include "base/utf8.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/korvane_link.h"
#include "git/worktree/merge_tree.h"
#include "git/worktree/metadata_commit.h"
#include "git/worktree/private_index.h"
#include "git/worktree/skip_worktree.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 35> kLockFileNames = {
    "pnpm-lock.yaml",
    "yarn.lock",
    "package-lock.json",
    "npm-shrinkwrap.json",
    "bun.lock",
    "bun.lockb",
    "deno.lock",
    "Cargo.lock",
    "poetry.lock",
    "Pipfile.lock",
    "uv.lock",
    "pdm.lock",
    "conda-lock.yml",
    "Gemfile.lock",
    "composer.lock",
    "go.sum",
    "Package.resolved",
    "Podfile.lock",
    "Cartfile.resolved",
    "packages.lock.json",
    "paket.lock",
    "gradle.lockfile",
    "pubspec.lock",
    "mix.lock",
    "conan.lock",
    ".terraform.lock.hcl",
    "flake.lock",
    "stack.yaml.lock",
    "cabal.project.freeze",
    "Manifest.toml",
    "renv.lock",
    "Chart.lock",
    "shard.lock",
    "cpanfile.snapshot",
    "MODULE.bazel.lock",
};

constexpr std::string_view kOpamLockedSuffix = ".opam.locked";

std::string prefixed(std::string_view prefix, std::string_view detail) {
  std::string text(prefix);
  text += ' ';
  text += detail;
  return text;
}

BaseSyncConflict local_changes_conflict(const std::vector<std::string>& paths) {
  std::string files;
  for (const auto& path : paths) {
    if (!files.empty()) files += ' ';
    files += path;
  }
  return {prefixed(kMergeFailedPrefix,
                   "Your local changes to the following files would be overwritten by merge:\n  " + files)};
}

// Tracked files outside .korvane/ that differ from HEAD; none when git cannot
// answer (a branch without commits), so the merge then goes on.
Result<std::vector<std::string>> changed_tracked_files(const fs::path& worktree, const GitTimeLimits& limits) {
  auto output =
      run_git_call({.folder = worktree, .args = {"diff", "--name-only", "-z", "HEAD", "--"}, .limits = limits});
  if (!output) return fail("Failed to invoke git diff --name-only HEAD: " + output.error());
  std::vector<std::string> paths;
  if (!output->ok()) return paths;
  for (auto& path : split_nul(output->out_bytes())) {
    if (!is_project_folder_path(path)) paths.push_back(sanitize_utf8(path));
  }
  return paths;
}

// Whether `path` (relative to the worktree) is a file of the commit `head`.
Result<bool> tracked_in(const fs::path& worktree, const std::string& head, const std::string& path,
                        const GitTimeLimits& limits) {
  auto output = run_git_call({.folder = worktree, .args = {"cat-file", "-e", head + ":" + path}, .limits = limits});
  if (!output) return fail("Failed to invoke git cat-file: " + output.error());
  return output->ok();
}

// Whether writing the merged file at `path` would destroy something the task
// branch does not hold: an untracked file at the path or at one of its parent
// folders, or a folder at the path with untracked content. Tracked entries in
// the way are git's to replace (their local changes were refused before).
Result<bool> untracked_entry_in_the_way(const fs::path& worktree, const std::string& head, std::string_view path,
                                        const GitTimeLimits& limits) {
  fs::path current = worktree;
  std::string relative;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    current /= std::string(part);
    if (!relative.empty()) relative += '/';
    relative += part;

    std::error_code error;
    const fs::file_status status = fs::symlink_status(current, error);
    if (error || !fs::exists(status)) return false;
    if (!fs::is_directory(status)) return !KORVANE_TRY(tracked_in(worktree, head, relative, limits));
    if (rest.empty()) {
      auto others = run_git_call({.folder = worktree,
                                  .args = {"ls-files", "-z", "--others", "--directory", "--", ":(literal)" + relative},
                                  .limits = limits});
      if (!others) return fail("Failed to invoke git ls-files --others: " + others.error());
      return !others->ok() || !others->out_bytes().empty();
    }
  }
  return false;
}

// Paths outside .korvane/ that the merged tree adds to HEAD where the worktree
// holds something untracked. Only the added paths are looked at: the worktree
// itself is never walked.
Result<std::vector<std::string>> untracked_files_in_the_way(const fs::path& worktree, const std::string& head,
                                                            const std::string& tree, const GitTimeLimits& limits) {
  auto output = run_git_call({.folder = worktree,
                              .args = {"diff-tree", "-r", "-z", "--name-only", "--no-renames", "--diff-filter=A",
                                       "--end-of-options", head, tree},
                              .limits = limits});
  if (!output) return fail("Failed to invoke git diff-tree: " + output.error());
  if (!output->ok()) return fail("git diff-tree failed: " + output->err());
  std::vector<std::string> paths;
  for (auto& path : split_nul(output->out_bytes())) {
    if (is_project_folder_path(path)) continue;
    if (KORVANE_TRY(untracked_entry_in_the_way(worktree, head, path, limits))) paths.push_back(sanitize_utf8(path));
  }
  return paths;
}

// The tree with every lock file at its stage-2 ("ours") record, built in a
// private index of the worktree.
Result<std::string> keep_our_lock_files(const fs::path& worktree, const std::string& tree,
                                        const std::vector<ConflictEntry>& entries,
                                        const std::vector<std::string>& lock_files, const GitTimeLimits& limits) {
  const PrivateIndex index = KORVANE_TRY(PrivateIndex::create(worktree, kSyncLockIndex));
  auto with_index = [&](std::vector<std::string> args) {
    return run_git_call({.folder = worktree, .args = std::move(args), .env = {index.env()}, .limits = limits});
  };
  auto read = with_index({"read-tree", "--end-of-options", tree});
  if (!read) return fail("Failed to invoke git read-tree on merged tree: " + read.error());
  if (!read->ok()) {
    index.remove();
    return fail("git read-tree " + tree + " failed: " + read->err());
  }
  for (const auto& path : lock_files) {
    const auto ours = std::find_if(entries.begin(), entries.end(),
                                   [&](const ConflictEntry& entry) { return entry.path == path && entry.stage == 2; });
    if (ours == entries.end()) return fail("no ours-side record for lock file " + path);
    const std::string spec = ours->mode + "," + ours->object + "," + ours->path;
    auto added = with_index({"update-index", "--add", "--cacheinfo", spec});
    if (!added) return fail("Failed to invoke git update-index --cacheinfo: " + added.error());
    if (!added->ok()) {
      index.remove();
      return fail("git update-index --cacheinfo " + spec + " failed: " + added->err());
    }
  }
  auto written = with_index({"write-tree"});
  if (!written) return fail("Failed to invoke git write-tree: " + written.error());
  index.remove();
  if (!written->ok()) return fail("git write-tree failed: " + written->err());
  return written->out();
}

struct Resolution {
  std::string tree;
  std::vector<std::string> lock_files;
};

// The merged tree of a conflict that only touches .korvane/ and lock files (the
// project folder is replaced by the base's afterwards);
// otherwise the outcome to return (a conflict, or an error).
Result<std::variant<Resolution, BaseSyncConflict>> resolve_conflict(const fs::path& worktree,
                                                                    const MergeTreeConflicted& conflicted,
                                                                    const GitTimeLimits& limits) {
  const std::vector<std::string> paths = unique_paths(conflicted.entries);
  std::vector<std::string> candidates;
  for (const auto& path : paths) {
    if (!is_project_folder_path(path)) candidates.push_back(path);
  }
  auto has_stage = [&](const std::string& path, std::uint8_t stage) {
    return std::any_of(conflicted.entries.begin(), conflicted.entries.end(),
                       [&](const ConflictEntry& entry) { return entry.path == path && entry.stage == stage; });
  };
  const bool only_project_folder = !paths.empty() && candidates.empty();
  const bool only_lock_files =
      !candidates.empty() && std::all_of(candidates.begin(), candidates.end(), [&](const std::string& path) {
        return is_lock_file_path(path) && has_stage(path, 2) && has_stage(path, 3);
      });
  if (!only_project_folder && !only_lock_files) {
    return BaseSyncConflict{conflict_message_with_paths(conflicted.stderr_text, paths)};
  }
  if (!conflicted.tree) {
    return fail(prefixed(kMergeFailedPrefix,
                         "merge-tree produced no tree: " + std::string(trim_white_space(conflicted.stderr_text))));
  }
  Resolution resolution{*conflicted.tree, only_lock_files ? candidates : std::vector<std::string>{}};
  if (!resolution.lock_files.empty()) {
    auto kept = keep_our_lock_files(worktree, resolution.tree, conflicted.entries, resolution.lock_files, limits);
    if (!kept) return BaseSyncConflict{prefixed(kMergeFailedPrefix, "resolve lock files: " + kept.error())};
    resolution.tree = std::move(*kept);
  }
  return resolution;
}

// Puts HEAD back on the task tip after the worktree could not be rewritten to
// the merge commit; only when HEAD still points at that commit.
std::string with_head_moved_back(const fs::path& worktree, const std::string& merge_commit, const std::string& head,
                                 std::string message, const GitTimeLimits& limits) {
  auto output = run_git_call(
      {.folder = worktree, .args = {"update-ref", "--end-of-options", "HEAD", head, merge_commit}, .limits = limits});
  if (!output || !output->ok()) {
    message += "; HEAD could not be moved back from merge commit " + merge_commit + ": " +
               (output ? output->err() : output.error());
  }
  return message;
}

}  // namespace

bool is_lock_file_path(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (std::find(kLockFileNames.begin(), kLockFileNames.end(), name) != kLockFileNames.end()) return true;
  return name.size() > kOpamLockedSuffix.size() && name.ends_with(kOpamLockedSuffix);
}

Result<BaseSyncOutcome> merge_base_into_worktree(const fs::path& worktree, std::string_view message,
                                                 std::string_view base, std::uint32_t merged_commits,
                                                 const GitTimeLimits& limits) {
  const std::vector<std::string> changed = KORVANE_TRY(changed_tracked_files(worktree, limits));
  if (!changed.empty()) return local_changes_conflict(changed);

  const std::string head =
      KORVANE_TRY(run_git(worktree, {"rev-parse", "--verify", "--end-of-options", "HEAD"}, "git rev-parse", limits));
  const std::string base_id =
      KORVANE_TRY(run_git(worktree, {"rev-parse", "--verify", "--end-of-options", std::string(base) + "^{commit}"},
                          "git rev-parse", limits));

  std::string tree;
  std::vector<std::string> lock_files;
  MergeTreeOutcome merged = run_merge_tree(worktree, head, base_id, limits);
  if (auto* unsupported = std::get_if<MergeTreeUnsupported>(&merged)) {
    return BaseSyncConflict{prefixed(kGitToolingErrorPrefix, unsupported->message)};
  } else if (auto* conflicted = std::get_if<MergeTreeConflicted>(&merged)) {
    auto resolved = KORVANE_TRY(resolve_conflict(worktree, *conflicted, limits));
    if (auto* conflict = std::get_if<BaseSyncConflict>(&resolved)) return std::move(*conflict);
    auto& resolution = std::get<Resolution>(resolved);
    tree = std::move(resolution.tree);
    lock_files = std::move(resolution.lock_files);
  } else {
    tree = std::get<MergeTreeClean>(merged).tree;
  }

  // The project folder is the base's, exactly: a task branch that differed from
  // its last pulled-in base under .korvane/ would hand that difference to any
  // merge of the branch (a pull request merged on the host), rewinding or
  // deleting the team's folder. The worktree never shows these files anyway:
  // its .korvane is the link to the main checkout, kept apart below.
  auto patched = tree_with_korvane_of(worktree, tree, base_id, limits);
  if (!patched) return BaseSyncConflict{prefixed(kMergeFailedPrefix, "patch .korvane subtree: " + patched.error())};
  tree = std::move(*patched);

  // `read-tree --reset -u` would overwrite an agent's untracked file where the
  // merge brings one in; that file is refused like a local change.
  const std::vector<std::string> in_the_way = KORVANE_TRY(untracked_files_in_the_way(worktree, head, tree, limits));
  if (!in_the_way.empty()) return local_changes_conflict(in_the_way);

  auto commit = commit_tree(worktree, tree, {head, base_id}, message, limits);
  if (!commit) return BaseSyncConflict{prefixed(kMergeFailedPrefix, "commit-tree: " + commit.error())};
  const std::string merge_commit = std::move(*commit);

  // Nothing in the worktree has changed so far. The move is a compare-and-swap:
  // an agent's commit since `head` was read makes it fail and leaves all alone.
  auto moved = run_git_call(
      {.folder = worktree, .args = {"update-ref", "--end-of-options", "HEAD", merge_commit, head}, .limits = limits});
  if (!moved) return fail("Failed to invoke git update-ref HEAD: " + moved.error());
  if (!moved->ok())
    return BaseSyncConflict{prefixed(kPostSyncCleanupPrefix, "update-ref HEAD failed: " + moved->err())};

  // From here on HEAD is the merge commit: any failure to show it in the
  // worktree moves HEAD back, or the next sweep would commit the worktree's old
  // files on top of the merge and silently revert the base's changes.
  auto link = strip_korvane_link(worktree);
  if (!link) return fail(with_head_moved_back(worktree, merge_commit, head, link.error(), limits));

  auto rewritten = run_git_call({.folder = worktree, .args = {"read-tree", "--reset", "-u", "HEAD"}, .limits = limits});
  if (!rewritten) {
    return fail(with_head_moved_back(worktree, merge_commit, head,
                                     "Failed to invoke git read-tree --reset -u HEAD: " + rewritten.error(), limits));
  }
  if (!rewritten->ok()) {
    return BaseSyncConflict{
        with_head_moved_back(worktree, merge_commit, head,
                             prefixed(kPostSyncCleanupPrefix, "read-tree HEAD failed: " + rewritten->err()), limits)};
  }

  // The rebuilt index shows the merge commit; only its skip-worktree bits are gone.
  if (auto marked = mark_korvane_skip_worktree(worktree, limits); !marked) {
    return BaseSyncConflict{prefixed(kPostSyncCleanupPrefix, marked.error())};
  }
  return BaseSyncSynced{std::move(lock_files), merged_commits};
}

}  // namespace korvane::worktree
