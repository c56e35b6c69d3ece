// The task worktree's place and its check: links, git's top level, HEAD.
#include "git/worktree/task_worktree.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/io_error.h"
#include "records/task_id/task_id.h"
#include "git/worktree/git_runner.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWorktreesFolderName = ".korvane-worktrees";

std::string refused(std::string_view id, const std::string& why) {
  return "Worktree of task " + std::string(id) + " refused: " + why;
}

// Fine when nothing is there or a real folder is; a link or anything else is refused.
Result<bool> folder_or_nothing(const fs::path& path, std::string_view id) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) return false;
  if (error) return fail(refused(id, path.string() + ": " + io_error_text(error)));
  if (fs::is_symlink(status)) return fail(refused(id, path.string() + " is a symbolic link"));
  if (!fs::is_directory(status)) return fail(refused(id, path.string() + " is not a folder"));
  return true;
}

Result<fs::path> canonical_root(const fs::path& root, std::string_view id) {
  std::error_code error;
  fs::path canonical = fs::canonical(root, error);
  if (error) return fail(refused(id, root.string() + ": " + io_error_text(error)));
  return canonical;
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

struct RegisteredWorktree {
  std::string path;
  std::string branch;  // the full ref; empty for a detached or bare entry
};

// The entries of `git worktree list --porcelain -z`; none when git cannot say.
std::optional<std::vector<RegisteredWorktree>> registered_worktrees(const fs::path& root, const GitTimeLimits& limits) {
  auto listed = run_git_call({.folder = root, .args = {"worktree", "list", "--porcelain", "-z"}, .limits = limits});
  if (!listed || !listed->ok()) return std::nullopt;
  constexpr std::string_view kWorktreeField = "worktree ";
  constexpr std::string_view kBranchField = "branch ";
  std::vector<RegisteredWorktree> entries;
  for (const std::string& field : split_nul(listed->out_bytes())) {
    if (field.starts_with(kWorktreeField)) {
      entries.push_back({.path = field.substr(kWorktreeField.size()), .branch = {}});
    } else if (field.starts_with(kBranchField) && !entries.empty()) {
      entries.back().branch = field.substr(kBranchField.size());
    }
  }
  return entries;
}

}  // namespace

fs::path task_worktrees_folder(const fs::path& root) { return root / kWorktreesFolderName; }

fs::path task_worktree_path(const fs::path& root, std::string_view id) {
  return task_worktrees_folder(root) / std::string(id);
}

Result<void> refuse_linked_task_worktree(const fs::path& root, std::string_view id) {
  KORVANE_TRY(validate_task_id(id));
  // Links above the project root are the builder's own; only what lies below it can come from git.
  const fs::path canonical = KORVANE_TRY(canonical_root(root, id));
  if (!KORVANE_TRY(folder_or_nothing(task_worktrees_folder(canonical), id))) return {};
  (void)KORVANE_TRY(folder_or_nothing(task_worktree_path(canonical, id), id));
  return {};
}

Result<fs::path> checked_task_worktree(const fs::path& root, std::string_view id, const GitTimeLimits& limits) {
  KORVANE_TRY(refuse_linked_task_worktree(root, id));
  const fs::path worktree = task_worktree_path(root, id);
  std::error_code error;
  if (fs::symlink_status(worktree, error).type() == fs::file_type::not_found) return worktree;

  // A plain folder there would let git find the main checkout above it.
  auto top = run_git_call({.folder = worktree, .args = {"rev-parse", "--show-toplevel"}, .limits = limits});
  if (!top) return fail(refused(id, "Failed to invoke git rev-parse --show-toplevel: " + top.error()));
  if (!top->ok() || !same_folder(top->out(), worktree)) {
    return fail(refused(id, worktree.string() + " is not a git worktree of its own"));
  }

  const std::string expected = "refs/heads/feature/" + std::string(id);
  auto head = run_git_call({.folder = worktree, .args = {"symbolic-ref", "-q", "HEAD"}, .limits = limits});
  if (!head) return fail(refused(id, "Failed to invoke git symbolic-ref HEAD: " + head.error()));
  if (!head->ok()) return fail(refused(id, "HEAD is detached, not on " + expected));
  if (head->out() != expected) return fail(refused(id, "HEAD is " + head->out() + ", not " + expected));
  return worktree;
}

bool is_registered_task_worktree(const fs::path& root, const fs::path& folder, const GitTimeLimits& limits) {
  std::error_code error;
  const fs::path canonical_root = fs::canonical(root, error);
  if (error) return false;
  const fs::path canonical = fs::canonical(folder, error);
  if (error || canonical.parent_path() != task_worktrees_folder(canonical_root)) return false;

  const auto entries = registered_worktrees(root, limits);
  if (!entries) return false;
  for (const RegisteredWorktree& entry : *entries) {
    const fs::path registered = fs::weakly_canonical(fs::path(entry.path), error);
    if (!error && registered == canonical) return true;
  }
  return false;
}

bool is_adoptable_task_worktree(const fs::path& root, std::string_view id, const GitTimeLimits& limits) {
  if (!refuse_linked_task_worktree(root, id)) return false;
  std::error_code error;
  const fs::path canonical_root = fs::canonical(root, error);
  if (error) return false;
  const fs::path expected = task_worktree_path(canonical_root, id);
  if (!fs::is_directory(fs::symlink_status(expected, error))) return false;

  const auto entries = registered_worktrees(canonical_root, limits);
  if (!entries) return false;
  const std::string branch = "refs/heads/feature/" + std::string(id);
  // The registered path as git wrote it: one that reaches the folder through a
  // link, or only resolves to it, is not the folder korvane would have made.
  const auto registered = std::find_if(entries->begin(), entries->end(), [&](const RegisteredWorktree& entry) {
    return fs::path(entry.path).lexically_normal() == expected;
  });
  if (registered == entries->end() || registered->branch != branch) return false;
  return checked_task_worktree(canonical_root, id, limits).has_value();
}

}  // namespace korvane::worktree
