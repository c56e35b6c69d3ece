// Preparing the review checkout: resolving the base branch, re-pinning a
// checkout that is really ours or creating it, and the git runner it uses.
//
// A hard reset throws away whatever the folder holds, so it runs only on a
// folder that is provably the detached worktree this program made for reviews:
// no symbolic link on the way (a planted `.review-base -> ..` would otherwise
// reset the builder's own checkout), git's top level is the folder itself, and
// it is a linked worktree of this project (its git dir differs from the common
// one, which is the project's) with a detached HEAD, so no branch can move.
#include "reviews/store/review_checkout.h"

#include <sys/stat.h>

#include <system_error>

#include "base/io_error.h"
#include "base/utf8.h"
#include "reviews/store/review_failure_report.h"
#include "store/state/keyed_file_lock.h"
#include "git/worktree/git_runner.h"

namespace korvane::reviews {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCheckoutWorktreesFolder = ".korvane-worktrees";
constexpr const char* kCheckoutFolder = ".review-base";
constexpr const char* kCheckoutShownPath = ".korvane-worktrees/.review-base";
constexpr const char* kCheckoutRecoveryHint =
    "Delete `.korvane-worktrees/.review-base` and start the review again — it holds no state of its own and is "
    "recreated from the base branch.";

fs::path checkout_path_of(const fs::path& root) { return root / kCheckoutWorktreesFolder / kCheckoutFolder; }

// What lstat says about a path: its mode, or none when it cannot be read.
std::optional<mode_t> checkout_lstat_mode(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_mode;
}

bool checkout_is_link(const fs::path& path) {
  const auto mode = checkout_lstat_mode(path);
  return mode && S_ISLNK(*mode);
}

// The `.git` marker inside the checkout can be read (a file or a folder).
bool checkout_marker_present(const fs::path& checkout) { return checkout_lstat_mode(checkout / ".git").has_value(); }

Result<ReviewCheckout> checkout_failure(std::string_view key, std::string_view short_text, std::string long_text) {
  report_review_failure(key, short_text);
  return fail(std::move(long_text));
}

Result<ReviewCheckout> checkout_reset_failure(const std::string& reason) {
  return checkout_failure("reviews.checkout.resetFailed", "git reset --hard failed for the review checkout.",
                          "Failed to pin the review checkout at " + std::string(kCheckoutShownPath) +
                              " to the base branch tip. " + kCheckoutRecoveryHint + " (git said: " + reason + ")");
}

// A path git printed, made absolute against the folder it ran in and resolved.
fs::path checkout_resolved(const fs::path& dir, std::string_view printed) {
  fs::path path(printed);
  if (path.is_relative()) path = dir / path;
  std::error_code error;
  fs::path real = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : real;
}

// Why `checkout` is not the review worktree of the project at `root`; none when it is.
std::optional<std::string> checkout_not_ours(const fs::path& root, const fs::path& checkout,
                                             const worktree::GitTimeLimits& limits) {
  const fs::path parent = checkout.parent_path();
  const auto parent_mode = checkout_lstat_mode(parent);
  const auto own_mode = checkout_lstat_mode(checkout);
  if (!parent_mode || !own_mode) return "the checkout folder cannot be read";
  if (S_ISLNK(*parent_mode) || S_ISLNK(*own_mode)) return "the checkout folder is reached through a symbolic link";
  if (!S_ISDIR(*parent_mode) || !S_ISDIR(*own_mode)) return "the checkout is not a folder";

  std::error_code error;
  const fs::path real_checkout = fs::canonical(checkout, error);
  if (error) return "the checkout folder cannot be resolved: " + io_error_text(error);
  auto top = run_git_in_dir(checkout, {"rev-parse", "--show-toplevel"}, limits);
  if (!top) return top.error();
  if (checkout_resolved(checkout, trim_white_space(*top)) != real_checkout)
    return "the checkout folder is not the top of a git worktree of its own";

  auto dirs = run_git_in_dir(checkout, {"rev-parse", "--git-dir", "--git-common-dir"}, limits);
  if (!dirs) return dirs.error();
  const std::string_view listed = trim_white_space(*dirs);
  const auto newline = listed.find('\n');
  if (newline == std::string_view::npos) return "git did not name the checkout's git folders";
  const fs::path git_dir = checkout_resolved(checkout, trim_white_space(listed.substr(0, newline)));
  const fs::path common_dir = checkout_resolved(checkout, trim_white_space(listed.substr(newline + 1)));
  if (git_dir == common_dir) return "the checkout is a repository of its own, not a linked worktree";

  auto project_common = run_git_in_dir(root, {"rev-parse", "--git-common-dir"}, limits);
  if (!project_common) return project_common.error();
  if (checkout_resolved(root, trim_white_space(*project_common)) != common_dir)
    return "the checkout is a worktree of another repository";

  // A review checkout is always detached; a branch checked out here would move with the reset.
  if (run_git_in_dir(checkout, {"symbolic-ref", "--quiet", "HEAD"}, limits))
    return "the checkout has a branch checked out, so it was not made for reviews";
  return std::nullopt;
}

// The commit the trimmed branch name resolves to, locally first, then on origin.
std::optional<std::string> checkout_resolve_branch(const fs::path& root, const std::string& branch,
                                                   const worktree::GitTimeLimits& limits) {
  for (const std::string& candidate : {branch, "origin/" + branch}) {
    auto printed =
        run_git_in_dir(root, {"rev-parse", "--verify", "--quiet", "--end-of-options", candidate + "^{commit}"}, limits);
    if (!printed) continue;
    const std::string commit(trim_white_space(*printed));
    if (!commit.empty()) return commit;
  }
  return std::nullopt;
}

// The checkout's parent folder made ready for `worktree add`; the failure, if any.
std::optional<Result<ReviewCheckout>> checkout_parent_refused(const fs::path& checkout) {
  const fs::path parent = checkout.parent_path();
  // create_directories would go through a planted link and put the worktree elsewhere.
  if (checkout_is_link(parent))
    return fail("Failed to create the review worktree directory " + parent.string() + ": it is a symbolic link");
  if (checkout_is_link(checkout)) return checkout_reset_failure("the checkout folder is a symbolic link");
  std::error_code error;
  fs::create_directories(parent, error);
  if (error)
    return fail("Failed to create the review worktree directory " + parent.string() + ": " + io_error_text(error));
  return std::nullopt;
}

}  // namespace

std::mutex& review_checkout_mutex() {
  static std::mutex mutex;
  return mutex;
}

Result<std::string> run_git_in_dir(const fs::path& dir, const std::vector<std::string>& args,
                                   const worktree::GitTimeLimits& limits) {
  if (args.empty()) return fail("Failed to run git: no arguments given");
  const std::string& first = args.front();
  auto output =
      worktree::run_git_call({.folder = dir, .args = args, .env = {{"GIT_TERMINAL_PROMPT", "0"}}, .limits = limits});
  if (!output) return fail("Failed to run git " + first + ": " + output.error());
  if (!output->ok()) return fail("git " + first + " failed: " + output->err());
  return sanitize_utf8(output->out_bytes());
}

std::optional<fs::path> review_base_checkout_dir(const fs::path& root) {
  const fs::path checkout = checkout_path_of(root);
  if (checkout_is_link(checkout.parent_path()) || checkout_is_link(checkout)) return std::nullopt;
  if (!checkout_marker_present(checkout)) return std::nullopt;
  return checkout;
}

Result<ReviewCheckout> prepare_review_checkout(const fs::path& root, const std::string& base_branch,
                                               const std::optional<std::string>& live_commit,
                                               const worktree::GitTimeLimits& limits) {
  const std::string branch(trim_white_space(sanitize_utf8(base_branch)));
  if (branch.empty()) {
    return checkout_failure("reviews.checkout.unconfiguredBranch", "No base branch is configured for reviews.",
                            "No base branch is configured for reviews. Set `defaults.base_branch` in "
                            ".korvane/config.yaml, then start the review again.");
  }
  // git forbids such branch names; from the shared config.yaml one must never become an option.
  if (branch.starts_with('-')) {
    return checkout_failure("reviews.checkout.unresolvedBranch",
                            "The configured review base branch does not resolve locally or on origin.",
                            "Base branch '" + branch +
                                "' is not a branch name, since it begins with \"-\". Correct `defaults.base_branch` "
                                "in .korvane/config.yaml, then start the review again.");
  }
  const auto commit = checkout_resolve_branch(root, branch, limits);
  if (!commit) {
    return checkout_failure("reviews.checkout.unresolvedBranch",
                            "The configured review base branch does not resolve locally or on origin.",
                            "Base branch '" + branch +
                                "' does not exist locally or on origin, so the review checkout cannot be pinned. "
                                "Fetch the branch (git fetch origin " +
                                branch +
                                ") or correct `defaults.base_branch` in .korvane/config.yaml, then start "
                                "the review again.");
  }
  // Lens agents of a live run read the checkout; moving it would make their findings miss.
  if (live_commit && *live_commit != *commit) return fail(kReviewInProgressOnOtherCommit);

  const fs::path checkout = checkout_path_of(root);
  // Two windows of one project may start their first review at once: the look
  // for the checkout and its making or reset run under the checkout's keyed
  // lock, which other korvane processes share, so one window makes it and the
  // other finds it made. git here is local work, never the network.
  const auto held = state::lock_guarded_path(checkout);
  if (!held) return fail(held.error());
  if (checkout_marker_present(checkout)) {
    if (auto reason = checkout_not_ours(root, checkout, limits)) return checkout_reset_failure(*reason);
    auto reset = run_git_in_dir(checkout, {"reset", "--hard", *commit}, limits);
    if (!reset) return checkout_reset_failure(reset.error());
    return ReviewCheckout{checkout, *commit, branch};
  }

  if (auto refused = checkout_parent_refused(checkout)) return std::move(*refused);
  const std::string shown = sanitize_utf8(checkout.string());
  auto first = run_git_in_dir(root, {"worktree", "add", "--detach", shown, *commit}, limits);
  if (!first) {
    (void)run_git_in_dir(root, {"worktree", "prune"}, limits);
    auto second = run_git_in_dir(root, {"worktree", "add", "--detach", shown, *commit}, limits);
    if (!second) {
      return checkout_failure(
          "reviews.checkout.createFailed", "git worktree add failed for the review checkout after a prune and retry.",
          "Failed to create the review checkout at " + std::string(kCheckoutShownPath) + ". " + kCheckoutRecoveryHint +
              " (git said: " + second.error() + "; first attempt: " + first.error() + ")");
    }
  }
  return ReviewCheckout{checkout, *commit, branch};
}

}  // namespace korvane::reviews
