// create_worktree and the rules for copying worktree assets.
#include "git/worktree/worktree_create.h"

#include <fstream>
#include <iostream>
#include <system_error>

#include "base/io_error.h"
#include "base/utf8.h"
#include "base/logging/log.h"
#include "records/task_id/task_id.h"
#include "git/worktree/asset_copy.h"
#include "git/worktree/base_branch.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/ignore_files.h"
#include "git/worktree/korvane_link.h"
#include "git/worktree/repo_queries.h"
#include "git/worktree/skip_worktree.h"
#include "git/worktree/task_worktree.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCreateLogTarget = "korvane_lib::worktree";

// Exit 0 of a git query; a git that cannot start reads as false.
bool git_says_yes(const fs::path& folder, std::vector<std::string> args, const GitTimeLimits& limits) {
  auto out = run_git_call({.folder = folder, .args = std::move(args), .limits = limits});
  return out && out->ok();
}

bool is_ignored(const fs::path& folder, const std::string& entry, const GitTimeLimits& limits) {
  return git_says_yes(folder, {"check-ignore", "-q", "--", entry}, limits);
}

// A gitignore pattern that matches exactly this repository-relative path.
std::string exact_pattern(const std::string& entry) {
  std::string pattern = "/";
  for (const char c : entry) {
    if (c == '\\' || c == '*' || c == '?' || c == '[') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// Lists the entry in the worktree's own excludes file, so `git add -A` in the
// worktree can never pick up the copied secret.
bool exclude_in_worktree(const fs::path& worktree, const std::string& entry, const GitTimeLimits& limits) {
  if (!worktree_has_excludes(worktree, limits)) return false;
  auto git_dir = resolve_git_dir(worktree);
  if (!git_dir) return false;
  std::ofstream out(*git_dir / "korvane-excludes", std::ios::binary | std::ios::app);
  out << exact_pattern(entry) << '\n';
  out.close();
  return out.good() && is_ignored(worktree, entry, limits);
}

// Trimmed entry, or none when it must be rejected.
std::optional<std::string> accepted_entry(const std::string& raw) {
  const std::string entry(trim_white_space(raw));
  if (entry.empty()) return std::nullopt;
  const fs::path path(entry);
  if (path.is_absolute() || path.has_root_path()) return std::nullopt;
  for (const auto& part : path) {
    if (part == "..") return std::nullopt;
  }
  // The worktrees folder holds the new worktree itself, so a copy of it would
  // never end; git's own folder is never an asset.
  const fs::path first = *path.begin();
  if (first == ".korvane-worktrees" || first == ".git") return std::nullopt;
  return entry;
}

// One line for standard error and for the builder's list of what happened to the assets.
void note_asset(std::vector<std::string>& notes, std::string line) {
  std::cerr << line << '\n';
  notes.push_back(std::move(line));
}

std::vector<std::string> copy_assets(const fs::path& repo, const fs::path& worktree,
                                     const std::vector<std::string>& assets, const GitTimeLimits& limits) {
  std::vector<std::string> notes;
  for (const std::string& raw : assets) {
    const std::optional<std::string> entry = accepted_entry(raw);
    if (!entry) {
      note_asset(notes, "Warning: skipping invalid worktree asset entry " + std::string(trim_white_space(raw)) +
                            ". (must be a repo-relative path without `..`).");
      continue;
    }
    std::error_code error;
    // A configured asset that is not there (the default .env of most projects) has nothing to copy.
    if (!fs::exists(repo / *entry, error)) continue;
    const bool ignored_in_repo = is_ignored(repo, *entry, limits);
    if (!ignored_in_repo && git_says_yes(repo, {"ls-files", "--error-unmatch", "--", *entry}, limits)) {
      note_asset(notes, "Note: worktree asset " + *entry +
                            " is not copied: git tracks it, so the worktree has the branch's version of it.");
      continue;
    }
    if (git_says_yes(worktree, {"ls-files", "--error-unmatch", "--", *entry}, limits)) {
      note_asset(notes, "Note: worktree asset " + *entry +
                            " is not copied: the worktree's branch tracks it, so it has git's version of it.");
      continue;
    }
    if (!is_ignored(worktree, *entry, limits) && !exclude_in_worktree(worktree, *entry, limits)) {
      note_asset(notes, "Warning: skipping worktree asset " + *entry + ": git does not ignore it in " +
                            worktree.string() + ", so it could be committed from there.");
      continue;
    }
    if (auto copied = copy_worktree_asset(repo / *entry, worktree / *entry); !copied) {
      note_asset(notes, "Warning: failed to copy worktree asset " + *entry + " into " + worktree.string() + ": " +
                            copied.error() + ". Worktree is still usable.");
      continue;
    }
    // Untracked and not ignored: copied, and the worktree's excludes keep it out of
    // the task's commits, but the main checkout could still commit it.
    if (!ignored_in_repo)
      note_asset(notes, "Note: worktree asset " + *entry + " was copied, but git does not ignore it in " +
                            repo.string() + "; add it to .gitignore so it is never committed there.");
  }
  return notes;
}

// With no project folder of its own in the main checkout there is nothing to
// link to, and a link git checked out from the base must not stay: it would
// carry the worktree's project writes (the sync lock among them) to wherever
// its author pointed it.
void drop_checked_out_link(const fs::path& repo, const fs::path& worktree, std::string_view id,
                           const GitTimeLimits& limits) {
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(worktree / ".korvane", error))) return;
  const bool removed = remove_korvane_junction(worktree);
  // Git must not see the link as deleted, or a sweep would commit the deletion.
  auto marked = removed ? mark_korvane_skip_worktree(worktree, limits) : Result<void>();
  logging::log_warn(kCreateLogTarget,
                    "[worktree] the base branch tracks .korvane as a symbolic link and the main checkout has no "
                    ".korvane folder; the link was taken out of the worktree",
                    {{"task_id", id},
                     {"main_checkout_korvane_is_link", fs::is_symlink(fs::symlink_status(repo / ".korvane", error))},
                     {"link_removed", removed},
                     {"error", marked ? std::string() : marked.error()}});
}

void link_project_folder(const fs::path& repo, const fs::path& worktree, std::string_view id,
                         const GitTimeLimits& limits) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(repo / ".korvane", error))) {
    drop_checked_out_link(repo, worktree, id, limits);
    return;
  }
  if (auto linked = link_korvane_dir(worktree / ".korvane", repo / ".korvane"); !linked) {
    logging::log_warn(kCreateLogTarget,
                      "[worktree] failed to link .korvane/ into worktree; worktree falls back to its own "
                      "per-worktree copy",
                      {{"task_id", id}, {"error", linked.error()}, {"korvane_link_created", false}});
    return;
  }
  if (auto excluded = install_worktree_excludes(worktree, limits); !excluded) {
    logging::log_warn(kCreateLogTarget,
                      "[worktree] failed to apply skip-worktree to .korvane; sweep-path exclude still "
                      "provides partial protection",
                      {{"task_id", id}, {"error", excluded.error()}, {"skip_worktree_applied", false}});
  }
}

// `git worktree add` of a new feature branch from the base, or of the feature
// branch that is there already.
Result<void> add_git_worktree(const fs::path& repo_path, const WorktreeInfo& info, const GitTimeLimits& limits) {
  const std::string path_text = info.worktree_path.string();
  auto added =
      run_git_call({.folder = repo_path,
                    .args = {"worktree", "add", path_text, "-b", info.branch, "--end-of-options", info.base_branch},
                    .limits = limits});
  if (!added) return fail("Failed to invoke git worktree add: " + added.error());
  if (added->ok()) return {};
  const std::string message = added->err();
  if (message.find("already exists") == std::string::npos) return fail("git worktree add failed: " + message);
  auto attached = run_git_call(
      {.folder = repo_path, .args = {"worktree", "add", path_text, "--end-of-options", info.branch}, .limits = limits});
  if (!attached) return fail("Failed to invoke git worktree add (attach): " + attached.error());
  if (!attached->ok()) return fail("git worktree add failed (attach to existing branch): " + attached->err());
  return {};
}

}  // namespace

std::vector<std::string> worktree_assets_to_copy(const std::optional<std::vector<std::string>>& configured) {
  if (!configured || configured->empty()) return {".env"};
  return *configured;
}

Result<WorktreeInfo> create_worktree(const fs::path& repo_path, std::string_view id, std::string_view base_branch,
                                     const std::optional<std::vector<std::string>>& assets,
                                     const GitTimeLimits& limits) {
  KORVANE_TRY(validate_task_id(id));
  KORVANE_TRY(validate_base_branch(repo_path, base_branch, limits));
  // A linked worktrees folder would put the worktree, and later its removal, wherever the link points.
  KORVANE_TRY(refuse_linked_task_worktree(repo_path, id));
  KORVANE_TRY(ignore_worktrees_dir(repo_path));

  const fs::path worktrees = task_worktrees_folder(repo_path);
  std::error_code error;
  if (!fs::exists(fs::symlink_status(worktrees, error))) {
    fs::create_directories(worktrees, error);
    if (error) return fail("Failed to create .korvane-worktrees: " + io_error_text(error));
  }
  WorktreeInfo info{.worktree_path = task_worktree_path(repo_path, id),
                    .branch = "feature/" + std::string(id),
                    .base_branch = std::string(base_branch)};
  const std::string path_text = info.worktree_path.string();
  if (!is_valid_utf8(path_text)) return fail("Worktree path is not valid UTF-8");

  // A start that failed after git made the worktree but before it was recorded
  // left the task's own worktree there: it is taken over, not made again.
  if (!is_adoptable_task_worktree(repo_path, id, limits)) KORVANE_TRY(add_git_worktree(repo_path, info, limits));
  link_project_folder(repo_path, info.worktree_path, id, limits);
  info.asset_notes = copy_assets(repo_path, info.worktree_path, worktree_assets_to_copy(assets), limits);
  return info;
}

}  // namespace korvane::worktree
