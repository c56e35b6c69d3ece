// The base fetch against a real origin while another process holds git's lock
// on the tracking ref, as a second fetch of the same ref does at that moment.
#include "git/sync/base_fetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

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

TEST_F(BaseFetchTest, AFetchThatLosesTheRefLockRaceIsTriedAgainBeforeAnythingIsReported) {
  peer_pushes({{".korvane/tasks/p1/task.md", "# Peer task\n"}}, "peer one");
  const std::string pushed = git(peer_, {"rev-parse", "HEAD"});
  hold_the_ref_lock_during_the_first_fetch();

  const SyncGitRun fetched = fetch_base_under_sync_lock(repo_, "main");
  path_.reset();
  EXPECT_TRUE(fetched.ok) << fetched.error_text();
  EXPECT_EQ(rev("refs/remotes/origin/main"), pushed);
  // The first fetch did meet the held lock: the race was real, and was retried.
  EXPECT_EQ(worktree::testing::read_text(root_ / "fetches"), "2\n");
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
