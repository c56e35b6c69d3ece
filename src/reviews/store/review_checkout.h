// The read-only review checkout: a detached worktree of the project at
// <root>/.korvane-worktrees/.review-base, pinned to the base branch's tip each
// time a review run starts. One mutex serialises its preparation in this
// process, the checkout's keyed lock its making across korvane processes, and a
// checkout that a live run still reads is never moved to another commit.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"

namespace korvane::reviews {

struct ReviewCheckout {
  std::filesystem::path path;  // <root>/.korvane-worktrees/.review-base
  std::string commit;          // the full commit id the base branch resolved to
  std::string branch;          // the base branch as given, trimmed
};

// The one lock of checkout preparation. A run's start holds it from its look
// at the runs in flight until it has registered its own, so two starts never
// move the checkout under each other. Taken before reviews_store_mutex, in the
// lock order written in store/state/state.h.
std::mutex& review_checkout_mutex();

// Pins (or creates) the checkout at the base branch's tip. `live_commit` is
// the commit a review run still in flight reads, when there is one: a tip
// that differs from it is refused with "A review run is in progress on
// another commit; start this one when it has finished" and nothing moves.
Result<ReviewCheckout> prepare_review_checkout(const std::filesystem::path& root, const std::string& base_branch,
                                               const std::optional<std::string>& live_commit,
                                               const worktree::GitTimeLimits& limits);

// The checkout's path when it exists (its `.git` marker is there), else none.
// Neither `.korvane-worktrees` nor `.review-base` may be a symbolic link: a
// planted link never passes for the checkout. Runs no git command.
std::optional<std::filesystem::path> review_base_checkout_dir(const std::filesystem::path& root);

// git <args> (at least one) with `dir` as working folder, bounded and without a
// prompt: stdout decoded leniently and not trimmed. Errors: "Failed to run git
// {first arg}: {reason}" when git cannot start (or ran past its limit), "git
// {first arg} failed: {trimmed stderr}" on a non-zero exit.
Result<std::string> run_git_in_dir(const std::filesystem::path& dir, const std::vector<std::string>& args,
                                   const worktree::GitTimeLimits& limits);

// The text of a refused start while another commit is under review.
inline constexpr const char* kReviewInProgressOnOtherCommit =
    "A review run is in progress on another commit; start this one when it has finished";

}  // namespace korvane::reviews
