// Undoing a merge that auto-heal stopped: git's own abort first, and when that
// fails (a file the merge wrote changed meanwhile: "not uptodate"), the index
// and the files the merge touched put back to the commit before it by other
// means, so no collaborator's file, run file or link stays staged or in a
// record's place, and no later sync meets "You have not concluded your merge".
#pragma once

#include <string>

#include "git/sync/sync_git.h"

namespace korvane::sync {

struct MergeUndo {
  // The checkout is at its commit before the merge, its index that commit's,
  // and no merge is in progress.
  bool undone = false;
  // Empty when git's abort did it; otherwise how the merge was undone, or what
  // state it left when it could not be.
  std::string note;
};

// Runs in a checkout where a merge stopped before its commit (HEAD is still
// the commit before it). Files the merge wrote that changed after it began
// are kept as they are (unstaged) and named in the note; a link is never kept.
MergeUndo undo_stopped_merge(const SyncGit& git);

// `message` followed by the undo's note on a line of its own, when it has one.
std::string with_undo_note(std::string message, const MergeUndo& undo);

}  // namespace korvane::sync
