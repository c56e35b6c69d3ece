// The repository queries.
#include "git/worktree/repo_queries.h"

#include <charconv>

#include "git/worktree/git_runner.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

// Answers questions about a repository by running short git commands and reading their exit code
// and output. The yes-or-no queries mostly fold failure into false, while those returning a Result
// keep the reason. Only the remote branch lookup can reach the network, and it tries the local
// refs first.
Result<fs::path> git_path(const fs::path& folder, const char* option, std::string_view label,
                          const GitTimeLimits& limits) {
  const std::string text = KORVANE_TRY(run_git(folder, {"rev-parse", option}, label, limits));
  const fs::path path(text);
  // Git often answers relative to the folder it ran in: ".git" asked in /r becomes /r/.git.
  return path.is_absolute() ? path : folder / path;
}

}  // namespace

std::optional<std::uint64_t> parse_git_count(std::string_view text) {
  // from_chars accepts no plus sign, so one is stripped here; "++5" still fails.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: an overflow sets ec, while "12a" parses as 12 and only shows in ptr
  // stopping at the "a".
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

Result<std::string> current_branch(const fs::path& folder, const GitTimeLimits& limits) {
  auto output = run_git_call({.folder = folder, .args = {"rev-parse", "--abbrev-ref", "HEAD"}, .limits = limits});
  if (!output) return fail("Failed to run git rev-parse: " + output.error());
  if (!output->ok()) return fail("git rev-parse --abbrev-ref HEAD failed: " + output->err());
  std::string branch = output->out();
  if (branch.empty()) return fail("git returned an empty branch name");
  return branch;
}

bool is_tracked_by_git(const fs::path& repo_root, const GitTimeLimits& limits) {
  return git_answer({.args = {"-C", repo_root.string(), "ls-files", "--", ".korvane"}, .limits = limits}).has_value();
}

bool has_origin_remote(const fs::path& folder, const GitTimeLimits& limits) {
  return git_answer({.folder = folder, .args = {"remote", "get-url", "origin"}, .limits = limits}).has_value();
}

Result<bool> remote_branch_exists(const fs::path& folder, std::string_view branch, const GitTimeLimits& limits,
                                  std::chrono::milliseconds limit, const platform::LimitClock& limit_clock) {
  auto local = run_git_call(
      {.folder = folder,
       .args = {"rev-parse", "--verify", "--quiet", "--end-of-options", "refs/remotes/origin/" + std::string(branch)},
       .limits = limits});
  // A tracking ref answers without contacting origin, so the result is as recent as the last fetch
  // or push.
  if (local && local->ok()) return true;
  auto listed = run_remote_git(
      {.folder = folder,
       // The full ref: a bare name would also match a/feature/x.
       .args = {"ls-remote", "--heads", "--end-of-options", "origin", "refs/heads/" + std::string(branch)},
       .limits = limits,
       .limit_clock = limit_clock},
      limit);
  if (!listed) return fail("Failed to invoke git ls-remote: " + listed.error());
  if (listed->timed_out()) return fail(remote_git_timeout_text("ls-remote", limit));
  // ls-remote exits 0 even when no ref matches, so the output has to be non-empty too.
  return listed->ok() && !listed->out().empty();
}

bool korvane_dir_is_ignored(const fs::path& repo_root, const GitTimeLimits& limits) {
  // check-ignore exits 0 only for an ignored path. --no-index makes the ignore rules count even
  // when .korvane is already tracked.
  auto output = run_git_call(
      {.args = {"-C", repo_root.string(), "check-ignore", "--no-index", "-q", ".korvane"}, .limits = limits});
  return output && output->ok();
}

Result<fs::path> resolve_git_dir(const fs::path& folder) {
  // The default GitTimeLimits stand in for a caller's, as these two take none.
  return git_path(folder, "--git-dir", "git rev-parse --git-dir", GitTimeLimits{});
}

Result<fs::path> resolve_git_common_dir(const fs::path& folder) {
  return git_path(folder, "--git-common-dir", "git rev-parse --git-common-dir", GitTimeLimits{});
}

}  // namespace korvane::worktree
