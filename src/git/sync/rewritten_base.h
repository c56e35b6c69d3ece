// A base branch that origin rewrote (a force-push) after this checkout pulled
// it. The commits this clone only ever had from origin (reachable from an
// earlier value of origin/<base>, kept in that ref's reflog, and never made
// here) are not the builder's work: they are left behind, and the builder's
// own commits are replayed onto the new origin/<base> one by one in a private
// index, so no commit the builder did not make is ever published again and
// the builder's index and files are moved only as a checkout would move them.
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
  // The builder's own commits on top of the old history, oldest first; merges
  // (the heals of earlier syncs) are left out, as a rebase leaves them out.
  std::vector<std::string> own_commits;
  // How many commits ahead came from origin's old history and were not made here.
  std::uint32_t left_behind = 0;
  // Some own commit changes a file outside .korvane/: the builder decides.
  bool own_source = false;
};

// None when the local base holds no commit of origin's old history that the
// new origin/<base> lacks: nothing was rewritten under this builder. The own
// commits that origin held before are replayed too: one the rewrite kept in
// another form applies as nothing and is left out, one it dropped comes back.
// `behind` is the recount's: with nothing to pull and nothing to leave behind,
// the own commits already stand on origin's history.
std::optional<RewrittenBase> find_rewritten_base(const SyncGit& git, std::string_view base, std::uint32_t behind);

// Why the own commits are replayed rather than merged, for what the builder is told.
enum class ReplayReason {
  origin_rewritten,  // a merge would publish origin's rewritten-away commits again
  staged_changes,    // git will not merge over the builder's staged changes
};

// Replays `own_commits` (all .korvane/-only, oldest first) onto origin/<base>,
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
