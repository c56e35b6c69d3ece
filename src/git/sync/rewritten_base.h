// A base branch that origin rewrote (a force-push, a reset) after this
// checkout pulled it. Every commit an earlier value of origin/<base> held (kept
// in that ref's reflog) is published, whoever made it: the rewrite decided
// what became of it, so it is left behind and its old version never goes back.
// Only the builder's commits that origin never held are replayed onto the new
// origin/<base>, one by one in a private index, and what the builder holds in
// the project folder goes back as content: a file the new history lacks comes
// back, one it holds stays as it is (a task's notes both hold are united). The
// builder's index and files are moved only as a checkout would move them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/sync/sync_outcome.h"
#include "git/sync/sync_cycle.h"

namespace korvane::sync {

struct RewrittenBase {
  // The builder's commits that origin never held, oldest first; merges (the
  // heals of earlier syncs) are left out, as a rebase leaves them out.
  std::vector<std::string> own_commits;
  // How many commits ahead an earlier origin/<base> held: published, left behind.
  std::uint32_t left_behind = 0;
  // Some own commit changes a file outside .korvane/: the builder decides.
  bool own_source = false;
};

// None when the local base holds no commit of origin's old history that the
// new origin/<base> lacks: nothing was rewritten under this builder. The
// reflog is answered in one git walk, so its length adds no git process.
std::optional<RewrittenBase> find_rewritten_base(const SyncGit& git, std::string_view base);

// Why the own commits are replayed rather than merged, for what the builder is told.
enum class ReplayReason {
  origin_rewritten,  // a merge would publish origin's rewritten-away commits again
  staged_changes,    // git will not merge over the builder's staged changes
};

// Replays `own_commits` (all .korvane/-only, oldest first) onto origin/<base>,
// after a rewrite adds the project folder's files the new history lacks,
// moves the local base there (and the checkout, when it is on the base branch,
// keeping the builder's staged and unstaged changes), then pushes. Runs under
// the sync lock of a pull cycle. Synced on success. When an own commit does
// not apply cleanly: a Conflict (workState) after a rewrite, the SoftFailure
// "Commit or unstage …" for staged changes (a merge could settle it once they
// are gone). A SoftFailure when the checkout cannot be moved (a local change
// in a file that must move).
records::SyncOutcome replay_own_commits(const SyncCycle& cycle, const std::vector<std::string>& own_commits,
                                        std::uint32_t behind, ReplayReason reason);

// The non-merge commits of the local base that origin/<base> lacks, oldest first.
std::vector<std::string> own_commits_ahead(const SyncGit& git, std::string_view base);

// Whether the builder's index holds changes against HEAD outside .korvane/.
bool has_staged_source_changes(const SyncGit& git);

// What the sync menu says when git must refuse to merge over staged changes.
inline constexpr std::string_view kUnstageToSync = "Commit or unstage your staged changes to sync.";

// "origin's `main` was rewritten (force-pushed) …": what the window says when
// the builder's own commits there change source files.
std::string rewritten_base_notice(std::string_view base);

}  // namespace korvane::sync
