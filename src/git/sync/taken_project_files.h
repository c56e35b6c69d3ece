// Project files a merged pull request took away from the base: a task branch
// that carried an older .korvane/ (made before its pull-ins took the base's)
// hands the difference to the host's merge, which deletes what the team added.
// Before the checkout follows origin, such files are put back in a commit on
// top of it, so they never leave the checkout and go back to the team.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/sync/sync_git.h"

namespace korvane::sync {

// Files under .korvane/ (none of the checkout's own) that `local` holds and
// `incoming` deleted since the two last met, where no commit between them that
// changes the project folder alone deleted them: the team's own deletions are
// left as they are, and so are files the builder added since.
std::vector<std::string> project_files_taken_by_merges(const SyncGit& git, std::string_view local,
                                                       std::string_view incoming);

struct PutBack {
  std::string commit;  // on top of `incoming`
  std::string message;
};

// A commit on top of `incoming` holding `paths` as `local` has them; none
// when there is nothing to put back or a step failed (logged).
std::optional<PutBack> commit_putting_back(const SyncGit& git, std::string_view local, std::string_view incoming,
                                           std::string_view base, const std::vector<std::string>& paths);

}  // namespace korvane::sync
