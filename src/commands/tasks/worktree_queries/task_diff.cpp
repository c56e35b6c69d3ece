// The task diff: git diff against the base (or the merge base with the working tree),
// untracked files appended, the project folder excluded, the text capped.
#include "commands/tasks/worktree_queries/task_diff.h"

#include <system_error>

#include "base/utf8.h"
#include "git/worktree/base_branch.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/task_worktree.h"

namespace korvane::commands {
namespace {

// Produces the diff text of a task as one string. compute_task_diff settles the worktree and base,
// picks the revision to compare with, and runs git through git_stdout with the arguments from
// diff_args. With the working tree included it appends untracked_files_diff, and cap_diff_text
// shortens the joined text last. A step that fails ends in an empty diff, not in an error.
const std::vector<std::string> kDiffOptions = {"diff", "--no-color", "--no-ext-diff", "--find-renames"};

// git's stdout, leniently decoded but not trimmed; none on a start failure or non-zero exit.
std::optional<std::string> git_stdout(const std::filesystem::path& folder, std::vector<std::string> args,
                                      const worktree::GitTimeLimits& limits) {
  auto out = worktree::run_git_call({.folder = folder, .args = std::move(args), .limits = limits});
  if (!out || !out->ok()) return std::nullopt;
  return sanitize_utf8(out->out_bytes());
}

// The revision alone decides what is compared: "main...HEAD" shows commits only, while a single
// commit is compared with the files on disk. The pathspecs after "--" take everything below the
// folder except .korvane.
std::vector<std::string> diff_args(std::string revision) {
  auto args = kDiffOptions;
  // The revision comes from state.json, which peers sync: never let it read as an option.
  args.insert(args.end(), {"--end-of-options", std::move(revision), "--", ".", ":(exclude).korvane"});
  return args;
}

// The slash belongs to the prefix, so a file such as ".korvane-notes" is not taken for the project
// folder.
bool under_project_folder(std::string_view path) { return path == ".korvane" || path.starts_with(".korvane/"); }

}  // namespace

bool cap_diff_text(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return false;
  std::string_view prefix = head_bytes_at_boundary(text, limit);
  // Finds the last file header that begins inside the prefix and cuts there, because its section
  // may be incomplete. With a limit of 100 and headers after the line feeds at 40 and 90, 90 bytes
  // stay. The header at offset 0 has no line feed before it, so a lone long section is not found
  // here and is cut at the limit instead.
  const std::size_t section = prefix.rfind("\ndiff --git");
  if (section == std::string_view::npos) {
    text.resize(prefix.size());
  } else {
    text.resize(section);
  }
  return true;
}

std::string untracked_files_diff(const std::filesystem::path& worktree, const worktree::GitTimeLimits& limits) {
  // With -z the names end in NUL and are not quoted, so spaces, line feeds and non-ASCII letters
  // in them survive.
  auto listed = worktree::run_git_call(
      {.folder = worktree, .args = {"ls-files", "-z", "--others", "--exclude-standard"}, .limits = limits});
  if (!listed || !listed->ok()) return {};
  std::string collected;
  for (const auto& file : worktree::split_nul(listed->out_bytes())) {
    if (file.empty() || under_project_folder(file)) continue;
    // Tested before each file, so the last one added may carry the text past the limit;
    // cap_diff_text trims the rest.
    if (collected.size() > kDiffTextLimit) break;
    auto diff =
        worktree::run_git_call({.folder = worktree,
                                .args = {"diff", "--no-color", "--no-ext-diff", "--no-index", "--", "/dev/null", file},
                                .limits = limits});
    if (!diff) continue;
    // With --no-index git exits with 1 when the files differ, which is the normal case here.
    // git_stdout would drop that output, so the call is made directly.
    const auto code = diff->code();
    if (code != 0 && code != 1) continue;
    collected += sanitize_utf8(diff->out_bytes());
  }
  return collected;
}

TaskDiff compute_task_diff(const std::filesystem::path& root, std::string_view task_id, const records::StateJson& state,
                           bool include_working_tree, const worktree::GitTimeLimits& limits) {
  // The base branch is filled in first, so the early returns below still report it beside an empty
  // diff.
  TaskDiff reply{state.worktree_base_branch.value_or(""), "", false};
  if (!state.worktree_path || reply.base_branch.empty()) return reply;
  auto checked = worktree::checked_task_worktree(root, task_id, limits);
  if (!checked) return reply;
  const std::filesystem::path worktree = std::move(*checked);
  std::error_code error;
  if (!std::filesystem::is_directory(worktree, error)) return reply;
  if (!worktree::validate_base_branch(worktree, reply.base_branch, limits)) return reply;

  std::optional<std::string> text;
  if (!include_working_tree) {
    text = git_stdout(worktree, diff_args(reply.base_branch + "...HEAD"), limits);
  } else {
    // Three dots cannot include the working tree, so the merge base is worked out first and then
    // compared with the files on disk. Both modes thus start from the same commit.
    auto base = git_stdout(worktree, {"merge-base", "--end-of-options", reply.base_branch, "HEAD"}, limits);
    if (!base) return reply;
    // git ends the hash with a line feed, which must go before the hash serves as a revision.
    const std::string merge_base(trim_white_space(*base));
    if (merge_base.empty()) return reply;
    text = git_stdout(worktree, diff_args(merge_base), limits);
    // git diff leaves untracked files out, so they are added separately.
    if (text) *text += untracked_files_diff(worktree, limits);
  }
  if (!text) return reply;
  reply.diff_text = std::move(*text);
  // Capping comes after the append, so the limit holds for tracked and untracked changes together.
  reply.truncated = cap_diff_text(reply.diff_text);
  return reply;
}

}  // namespace korvane::commands
