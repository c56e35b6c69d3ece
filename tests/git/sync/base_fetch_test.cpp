// The base fetch against a real origin while another process holds git's lock
// on the tracking ref, as a second fetch of the same ref does at that moment.
#include "git/sync/base_fetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <sstream>

#include "git/sync/pull_cycle.h"
#include "records/sync/sync_outcome.h"
#include "support/scoped_env.h"
#include "sync_fixture.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;

using testing::TwoBuildersTest;

// The git program the tests run, found on PATH as a child's exec finds it.
fs::path real_git() {
  std::stringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string folder; std::getline(path, folder, ':');) {
    const fs::path candidate = fs::path(folder) / "git";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "/usr/bin/git";
}

class BaseFetchTest : public TwoBuildersTest {
 protected:
  // A `git` ahead of the real one on PATH: during the first fetch it holds
  // the tracking ref's lock file, as the other fetch of a race does; every
  // fetch it sees is counted in `fetches`.
  void hold_the_ref_lock_during_the_first_fetch() {
    const fs::path bin = root_ / "bin";
    fs::create_directories(bin);
    const fs::path wrapper = bin / "git";
    worktree::testing::write_text(
        wrapper,
        "#!/bin/sh\n"
        "real='" +
            real_git().string() +
            "'\n"
            "count='" +
            (root_ / "fetches").string() +
            "'\n"
            "case \" $* \" in *' fetch '*) ;; *) exec \"$real\" \"$@\" ;; esac\n"
            "n=$(($(cat \"$count\" 2>/dev/null || echo 0) + 1)); echo $n > \"$count\"\n"
            "[ $n -gt 1 ] && exec \"$real\" \"$@\"\n"
            "dir=.; prev=; for a in \"$@\"; do [ \"$prev\" = -C ] && dir=$a; prev=$a; done\n"
            "lock=\"$(\"$real\" -C \"$dir\" rev-parse --absolute-git-dir)/refs/remotes/origin/main.lock\"\n"
            "mkdir -p \"$(dirname \"$lock\")\"; : > \"$lock\"\n"
            "\"$real\" \"$@\"; status=$?\n"
            "rm -f \"$lock\"; exit $status\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    path_.emplace("PATH", bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
  }

  std::optional<support::ScopedEnv> path_;
};

// Both roads that fetch the base: the merge's fetch before it merges, and the
// sync's pull, where a lost race was reported as "Sync failed" although the
// next sync went through.
TEST_F(BaseFetchTest, AFetchThatLosesTheRefLockRaceIsTriedAgainBeforeAnythingIsReported) {
  struct Road {
    const char* name;
    std::function<std::string()> fetch;  // what went wrong, empty when nothing did
  };
  const std::vector<Road> roads = {
      {"the merge's fetch",
       [&] {
         const SyncGitRun fetched =
             fetch_base_under_sync_lock(repo_, "main", {.local_limits = worktree::GitTimeLimits{}});
         return fetched.ok ? std::string() : fetched.error_text();
       }},
      {"the sync's pull",
       [&] {
         run_pull_cycle(cycle(), "trigger_sync");
         const auto last = status().last_sync;
         if (last && std::holds_alternative<records::outcome::Synced>(*last)) return std::string();
         return last ? std::string(records::kSyncOutcomeKinds[last->index()]) : std::string("no outcome");
       }},
  };
  int pushes = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    peer_pushes({{".korvane/tasks/p" + std::to_string(++pushes) + "/task.md", "# Peer task\n"}}, "peer work");
    const std::string pushed = git(peer_, {"rev-parse", "HEAD"});
    fs::remove(root_ / "fetches");
    hold_the_ref_lock_during_the_first_fetch();

    const std::string trouble = road.fetch();
    path_.reset();
    EXPECT_EQ(trouble, "");
    EXPECT_EQ(rev("refs/remotes/origin/main"), pushed);
    // The first fetch did meet the held lock: the race was real, and was retried.
    EXPECT_EQ(worktree::testing::read_text(root_ / "fetches"), "2\n");
  }
}

TEST_F(BaseFetchTest, GitsTextsOfALostRefLockAreKnownAndOthersAreNot) {
  struct Case {
    std::string error;
    bool race;
  };
  const std::vector<Case> cases = {
      {"error: cannot lock ref 'refs/remotes/origin/main': is at 1111 but expected 2222", true},
      {"error: cannot lock ref 'refs/remotes/origin/main': Unable to create '/r/.git/refs/remotes/origin/main.lock': "
       "File exists.",
       true},
      {"fatal: Unable to create '/r/.git/shallow.lock': File exists.", true},
      {"fatal: 'origin' does not appear to be a git repository", false},
      {"fatal: Unable to create '/r/.git/objects/pack/tmp': Permission denied", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_lost_ref_lock_race(c.error), c.race) << c.error;
}

}  // namespace
}  // namespace korvane::sync
