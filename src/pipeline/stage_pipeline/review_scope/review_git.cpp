// The git queries of review scopes, every one through the git runner.
#include "pipeline/stage_pipeline/review_scope/review_git.h"

#include <unordered_set>

#include "base/text_lines.h"
#include "base/utf8.h"
#include "pipeline/stage_pipeline/review_scope/scope_paths.h"
#include "git/worktree/git_runner.h"

namespace korvane::stage_pipeline {

// Runs git and turns its output into text, path lists or tag names. run_git_capture is the base
// that the other queries reach directly or through git_path_list, and its errors pass through them
// unchanged. Nothing is kept between calls.
Result<std::string> run_git_capture(const std::filesystem::path& folder, const std::vector<std::string>& args,
                                    const worktree::GitTimeLimits& limits) {
  auto output = worktree::run_git_call({.folder = folder, .args = args, .limits = limits});
  if (!output) return fail("Failed to run git " + join_texts(args, " ") + ": " + output.error());
  // The call itself succeeded here but git reported failure, so the message carries git's own
  // error output.
  if (!output->ok()) return fail("git " + join_texts(args, " ") + " failed: " + output->err());
  return sanitize_utf8(output->out_bytes());
}

Result<std::vector<std::string>> git_path_list(const std::filesystem::path& folder,
                                               const std::vector<std::string>& args,
                                               const worktree::GitTimeLimits& limits) {
  const std::string text = KORVANE_TRY(run_git_capture(folder, args, limits));
  std::vector<std::string> paths;
  std::unordered_set<std::string> seen;
  for (std::string_view line : split_lines(text)) {
    std::string path = normalize_listed_path(line);
    // Repeats are judged after normalising, so "src\a.cpp" and "src/a.cpp" count as one path. A
    // log that names a file in three commits yields it once.
    if (path.empty() || !seen.insert(path).second) continue;
    paths.push_back(std::move(path));
  }
  return paths;
}

Result<std::vector<std::string>> list_checkout_files(const std::filesystem::path& folder,
                                                     const worktree::GitTimeLimits& limits) {
  return git_path_list(folder, {"ls-files", "--cached", "--others", "--exclude-standard"}, limits);
}

Result<std::vector<std::string>> list_recent_release_tags(const std::filesystem::path& folder,
                                                          const worktree::GitTimeLimits& limits) {
  // The leading minus makes the order descending, which is why stopping at the first five names
  // keeps the newest.
  const std::string text = KORVANE_TRY(run_git_capture(folder, {"tag", "--sort=-creatordate"}, limits));
  std::vector<std::string> tags;
  for (std::string_view line : split_lines(text)) {
    const std::string_view tag = trim_white_space(line);
    // Blank lines are skipped before the count is tested, so they take none of the five places.
    if (tag.empty()) continue;
    tags.emplace_back(tag);
    if (tags.size() == 5) break;
  }
  return tags;
}

}  // namespace korvane::stage_pipeline
