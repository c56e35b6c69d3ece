// The merge-outcome event of a release and the block the front end is shown.
#include "pipeline/release/merge_outcome.h"

#include <charconv>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/text_lines.h"
#include "base/utf8.h"
#include "git/worktree/git_runner.h"

namespace korvane::release {
namespace {

// Turns the result of a merge attempt into one event on the task's state, plus a block when the
// merge failed or conflicted. Conflicting paths are read from the text of the merge report, in
// first-seen order and without duplicates. Size figures come from git's shortstat, for a merge
// that has just landed or, through add_branch_figures, for a branch compared with its base. Git
// trouble while gathering figures leaves them out of the event and changes nothing else.
void add_unique(std::vector<std::string>& paths, std::string_view candidate) {
  std::string_view trimmed = trim_white_space(candidate);
  if (trimmed.empty()) return;
  for (const std::string& known : paths) {
    if (known == trimmed) return;
  }
  paths.emplace_back(trimmed);
}

// The whole first word must be a number: "3 files changed" gives 3, while "3x files" or a value
// beyond 32 bits gives none. The plus sign is stripped because from_chars does not accept one.
std::optional<std::uint32_t> leading_count(std::string_view part) {
  std::string_view word = part.substr(0, part.find(' '));
  if (word.starts_with('+')) word.remove_prefix(1);
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
  return value;
}

// Git's answer when it ran and exited 0.
std::optional<std::string> git_output(const std::filesystem::path& repo_root, std::vector<std::string> args,
                                      const worktree::GitTimeLimits& limits) {
  auto out = worktree::run_git_call({.folder = repo_root, .args = std::move(args), .limits = limits});
  if (!out || !out->ok()) return std::nullopt;
  return sanitize_utf8(out->out_bytes());
}

}  // namespace

nlohmann::json release_block_to_json(const ReleaseBlock& block) {
  return {{"taskId", block.task_id}, {"reason", block.reason}, {"detail", block.detail}, {"paths", block.paths}};
}

// Reads the report twice: first the indented list under "Conflicted paths:", then git's own
// CONFLICT lines anywhere in the text. A path found both ways is kept once, at its place in the
// list.
std::vector<std::string> conflicted_paths_from_report(std::string_view report) {
  const std::vector<std::string_view> lines = split_lines(report);
  std::vector<std::string> paths;
  bool in_block = false;
  for (std::string_view line : lines) {
    if (!in_block) {
      in_block = trim_white_space(line) == "Conflicted paths:";
      continue;
    }
    if (line.empty()) continue;
    // The first non-empty line without a two-space indent ends the list; blank lines do not.
    if (line.size() == 1 || !line.starts_with("  ")) break;
    add_unique(paths, line.substr(2));
  }
  for (std::string_view line : lines) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.size() <= 7 || !trimmed.starts_with("CONFLICT")) continue;
    // "CONFLICT (content): Merge conflict in src/a.cpp" yields "src/a.cpp", the text after the
    // last " in ".
    std::size_t at = trimmed.rfind(" in ");
    if (at != std::string_view::npos) add_unique(paths, trimmed.substr(at + 4));
  }
  return paths;
}

// For " 2 files changed, 5 deletions(-)" the parts give files_changed 2 and lines_removed 5. Git
// omits a zero part, so lines_added keeps its initial value.
MergeStatistics parse_shortstat(std::string_view output) {
  MergeStatistics stats;
  std::size_t start = 0;
  while (start <= output.size()) {
    std::size_t end = output.find(',', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view part = trim_white_space(output.substr(start, end - start));
    if (auto count = leading_count(part)) {
      if (part.find("file") != std::string_view::npos) {
        stats.files_changed = *count;
      } else if (part.find("insertion") != std::string_view::npos) {
        stats.lines_added = *count;
      } else if (part.find("deletion") != std::string_view::npos) {
        stats.lines_removed = *count;
      }
    }
    if (end == output.size()) break;
    start = end + 1;
  }
  return stats;
}

// At most five paths are spelled out: seven paths end in ", ... (+2 more)". One path under src/ is
// enough for the [hmr-trigger] tag.
std::string merged_files_line(const std::vector<std::string>& paths, std::string_view base_branch,
                              std::string_view task_id) {
  bool touches_src = false;
  for (const std::string& path : paths) touches_src = touches_src || (path.size() > 3 && path.starts_with("src/"));
  std::string shown;
  for (std::size_t i = 0; i < paths.size() && i < 5; ++i) {
    if (i > 0) shown += ", ";
    shown += paths[i];
  }
  std::string more = paths.size() > 5 ? ", ... (+" + std::to_string(paths.size() - 5) + " more)" : "";
  return "[complete_task] " + std::string(touches_src ? "[hmr-trigger]" : "[no-hmr]") + " merged " +
         std::to_string(paths.size()) + " file(s) into " + std::string(base_branch) + " for " + std::string(task_id) +
         ": " + shown + more;
}

// Each way out appends exactly one event to `state`, in memory only. No block is returned for a
// landed merge or when there was nothing to merge.
std::optional<ReleaseBlock> record_merge_outcome(const std::filesystem::path& repo_root, std::string_view task_id,
                                                 std::string_view base_branch, std::string_view timestamp,
                                                 records::StateJson& state, const MergeAttempt& attempt,
                                                 const worktree::GitTimeLimits& limits) {
  nlohmann::json event = {{"timestamp", timestamp}, {"base_branch", base_branch}};
  if (!attempt) {
    event["type"] = "worktree_merge_failed";
    event["error"] = attempt.error();
    state.events.push_back(std::move(event));
    return ReleaseBlock{std::string(task_id), "merge_failed", attempt.error(), {}};
  }
  if (const auto* conflict = std::get_if<worktree::MergeConflict>(&*attempt)) {
    std::vector<std::string> paths = conflicted_paths_from_report(conflict->message);
    event["type"] = "worktree_merge_conflict";
    event["message"] = conflict->message;
    // Copied here, because the block takes the vector by move below.
    event["paths"] = paths;
    state.events.push_back(std::move(event));
    return ReleaseBlock{std::string(task_id), "conflict", conflict->message, std::move(paths)};
  }
  event["type"] = "worktree_merged";
  // Must return before the diff: no new merge commit exists, so the tip and its parent would
  // describe some earlier change.
  if (std::holds_alternative<worktree::MergeNothingToMerge>(*attempt)) {
    event["note"] = "nothing_to_merge";
    state.events.push_back(std::move(event));
    return std::nullopt;
  }
  // The merge is a commit on the base ref whose first parent is the old tip;
  // the main checkout may be on another branch, so the ref is named, not HEAD.
  const std::string tip = "refs/heads/" + std::string(base_branch);
  if (auto listed = git_output(repo_root, {"diff", "--name-only", "--end-of-options", tip + "~1", tip}, limits)) {
    std::vector<std::string> paths;
    for (std::string_view line : split_lines(*listed)) {
      if (!line.empty()) paths.emplace_back(line);
    }
    if (!paths.empty()) std::fprintf(stderr, "%s\n", merged_files_line(paths, base_branch, task_id).c_str());
  }
  add_diff_figures(event, repo_root, {tip + "~1", tip}, limits);
  state.events.push_back(std::move(event));
  return std::nullopt;
}

// `revisions` is either two endpoints or a single three-dot range. When git fails or all counts
// are zero the event gets no figure keys, so a missing key does not mean a measured zero.
void add_diff_figures(nlohmann::json& event, const std::filesystem::path& repo_root, std::vector<std::string> revisions,
                      const worktree::GitTimeLimits& limits) {
  std::vector<std::string> args = {"diff", "--shortstat", "--end-of-options"};
  for (auto& revision : revisions) args.push_back(std::move(revision));
  auto stat = git_output(repo_root, std::move(args), limits);
  if (!stat) return;
  const MergeStatistics counts = parse_shortstat(*stat);
  if (counts.files_changed == 0 && counts.lines_added == 0 && counts.lines_removed == 0) return;
  event["files_changed"] = counts.files_changed;
  event["lines_added"] = counts.lines_added;
  event["lines_removed"] = counts.lines_removed;
}

// Adds nothing when the branch or its base cannot be resolved. The local base is preferred to
// origin's copy.
void add_branch_figures(nlohmann::json& event, const std::filesystem::path& repo_root, std::string_view base_branch,
                        std::string_view branch, const worktree::GitTimeLimits& limits) {
  const std::string tip = "refs/heads/" + std::string(branch);
  if (!git_output(repo_root, {"rev-parse", "--verify", "--quiet", "--end-of-options", tip}, limits)) return;
  std::string start;
  for (const std::string& candidate :
       {"refs/heads/" + std::string(base_branch), "refs/remotes/origin/" + std::string(base_branch)}) {
    if (git_output(repo_root, {"rev-parse", "--verify", "--quiet", "--end-of-options", candidate}, limits)) {
      start = candidate;
      break;
    }
  }
  if (start.empty()) return;
  // Taken in already: the oldest commit of the base's own line that holds the
  // branch is the merge, and its first parent the base the branch was merged into.
  auto held = worktree::run_git_call(
      {.folder = repo_root, .args = {"merge-base", "--is-ancestor", tip, start}, .limits = limits});
  // Once the base holds the branch, their merge base is the branch tip itself and a plain
  // three-dot diff would be empty, hence the search for an earlier start. If the check fails, the
  // base found above is used.
  if (held && held->ok()) {
    auto line = git_output(repo_root,
                           {"rev-list", "--first-parent", "--ancestry-path", "--reverse", tip + ".." + start}, limits);
    if (!line) return;
    const std::string_view merge = trim_white_space(std::string_view(*line).substr(0, line->find('\n')));
    // Empty when base and branch point at the same commit, which leaves no merge to measure from.
    if (merge.empty()) return;
    start = std::string(merge) + "^1";
  }
  // Three dots count only what the branch changed since it forked. With merge M of tip T into base
  // commit B, start is M^1, which is B, so the range measures from the fork of B and T up to T.
  add_diff_figures(event, repo_root, {start + "..." + tip}, limits);
}

}  // namespace korvane::release
