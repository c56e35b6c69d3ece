// The texts of the diverged request notices.
#include "git/sync/diverged_notice.h"

namespace korvane::sync {
namespace {

// Picks a notice by comparing the request's reason with two fixed strings; both notices share one
// clause about the base's distance from origin and one closing remedy. A count of exactly 1 takes
// the singular, so 0 gives "0 commits".
std::string commits(std::uint32_t count) { return std::to_string(count) + (count == 1 ? " commit" : " commits"); }

}  // namespace

std::optional<std::string> diverged_request_notice(std::string_view reason, std::string_view base, std::uint32_t ahead,
                                                   std::uint32_t behind) {
  // With base "main", ahead 1 and behind 3 this reads "`main` has diverged from origin (1 commit
  // ahead, 3 commits behind)".
  const std::string where = "`" + std::string(base) + "` has diverged from origin (" + commits(ahead) + " ahead, " +
                            commits(behind) + " behind)";
  const std::string remedy = " Start a fix task from the sync menu to reconcile the two histories.";
  if (reason == "trigger_pull") {
    return "Nothing was pulled: " + where + ", and korvane pulls only when it can fast-forward." + remedy;
  }
  if (reason == "trigger_sync") {
    return "Sync stopped before pushing: " + where +
           ", so korvane could not fast-forward it and origin would refuse the push." + remedy;
  }
  return std::nullopt;
}

}  // namespace korvane::sync
