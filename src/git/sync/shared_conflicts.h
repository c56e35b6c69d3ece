// The conflicts of a merge that auto-heal settles without choosing a side,
// beyond the memory logs: files two builders may both write and whose versions
// unite without loss. A task's actions.json becomes the union of both sides'
// notes, questions and improvements; a task.md to which both sides only
// appended keeps both additions; the project folder's ignore file becomes the
// union of its lines; and a file that belongs to one checkout alone and that
// the ignore files list (a run status an older version committed) leaves the
// index and keeps this checkout's copy. Anything else stays conflicted for the
// builder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/sync/sync_git.h"

namespace korvane::sync {

// The union of two versions of a task's actions.json: every discussion and
// scope question of either side once (one that both hold in two versions is
// the one with the later updatedAt, ours on a tie), then every improvement of
// either side once. None when either side does not read as the record.
std::optional<std::string> unite_actions_json(std::string_view ours, std::string_view theirs);

// A text to which both sides only appended: the base, our addition, then
// theirs (once, when both appended the same). A side without a base (both
// added the file) counts as appended to the empty text. None when either side
// changed what the base held.
std::optional<std::string> unite_appended_texts(std::string_view base, std::string_view ours, std::string_view theirs);

// A path that describes one checkout's own run: one of the checkout's own files
// or inside one of its own folders.
bool is_checkout_own_path(std::string_view path);

// Whether the rules below settle a conflict of `path` (a task's actions.json
// or task.md, the project folder's .gitignore).
bool is_united_shared_path(std::string_view path);

// The united text of a conflicted `path` from its three sides (none: that side
// lacks the file); none when no rule settles it or a side deleted the file.
std::optional<std::string> united_shared_text(std::string_view path, const std::optional<std::string>& base,
                                              const std::optional<std::string>& ours,
                                              const std::optional<std::string>& theirs);

struct SettledConflicts {
  std::vector<std::string> merged;     // written as the union and ready to be staged
  std::vector<std::string> untracked;  // taken out of the index; this checkout's copy kept
};

// Settles, in a merge stopped at `conflicted`, the paths this file's rules
// cover; the others are left as git left them.
SettledConflicts settle_shared_conflicts(const SyncGit& git, const std::vector<std::string>& conflicted);

// Stops tracking the checkout's own files that the repository committed and
// the ignore files now list (an older version did not), in one
// commit of only those removals; the files themselves stay. Nothing happens
// when none is tracked, or while the builder has other changes staged (they
// must not ride along; the next start tries again). True when a commit was made.
bool stop_tracking_checkout_own_files(const SyncGit& git);

}  // namespace korvane::sync
