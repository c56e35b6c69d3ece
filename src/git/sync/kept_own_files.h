// The checkout's own files (port file, sync log, run statuses, presence
// records) kept through a pull: when a collaborator force-added one to the
// shared branch, git would write theirs over this checkout's copy without a
// word (ignored files are fair game to it), or delete it when a merge is
// aborted. Each such file is saved before the pull's merge and put back after
// it, whatever the merge did, and then stops being tracked.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/sync/sync_git.h"

namespace korvane::sync {

class KeptOwnFiles {
 public:
  // Saves this checkout's copy (or its absence) of every own file that the
  // commit `incoming` tracks.
  static KeptOwnFiles before_merge(const SyncGit& git, std::string_view incoming);

  // Puts every saved file back (an absent one removed again), then stops
  // tracking them; false when nothing was saved.
  bool restore(const SyncGit& git) const;

  bool empty() const { return files_.empty(); }

 private:
  struct Saved {
    std::string path;                    // relative to the repository root
    std::optional<std::string> content;  // none: the checkout had no such file
    bool private_mode = false;           // only the owner could read it
  };
  std::vector<Saved> files_;
};

}  // namespace korvane::sync
