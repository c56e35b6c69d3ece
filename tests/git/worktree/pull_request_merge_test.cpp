// A task branch that pulled its base in, merged on the host as a pull request
// is (a merge commit, or a squash), never rewinds or deletes the team's
// .korvane/ on the base branch: real git, a bare origin and a host clone.
#include <gtest/gtest.h>

#include "git/worktree/base_sync.h"
#include "task_worktree_fixture.h"

namespace korvane::worktree {
namespace {

namespace fs = std::filesystem;

struct HostMerge {
  const char* name;
  bool squash;
  // The branch began while .korvane/ was still untracked on the base.
  bool begun_before_sharing;
};

class PullRequestMergeTest : public testing::TaskWorktreeTest, public ::testing::WithParamInterface<HostMerge> {
 protected:
  // Another builder's work on the base, published.
  void team_commits(const std::vector<std::pair<std::string, std::optional<std::string>>>& files) {
    commit_on("main", files, "team work");
    git({"push", "-q", "origin", "main"});
  }

  void pull_base_in() {
    auto outcome = sync_worktree_with_base(repo_, kTaskId, wt_, "main", {.limits = GitTimeLimits{}});
    synced(outcome);
    // The pull-in carries nothing of its own under .korvane/ against the base it took.
    EXPECT_TRUE(run(wt_, {"diff", "--quiet", "HEAD^2", "HEAD", "--", ".korvane"}).success())
        << git(wt_, {"diff", "--stat", "HEAD^2", "HEAD", "--", ".korvane"});
  }

  // What the hosting service does with the pull request of the task branch.
  void host_merges() {
    const fs::path host = root_ / "host";
    git(root_, {"clone", "-q", "-b", "main", origin_.string(), host.string()});
    git(host, {"config", "user.name", "Hosting Service"});
    git(host, {"config", "user.email", "host@korvane.invalid"});
    const std::string head = "origin/" + branch();
    if (GetParam().squash) {
      git(host, {"merge", "-q", "--squash", head});
      git(host, {"commit", "-q", "-m", "Fix the login form (#7)"});
    } else {
      git(host, {"merge", "-q", "--no-ff", "-m", "Merge pull request #7 from team/" + branch(), head});
    }
    git(host, {"push", "-q", "origin", "main"});
  }

  std::string origin_tree(const std::string& path) { return git(origin_, {"rev-parse", "main:" + path}); }
};

TEST_P(PullRequestMergeTest, TheBasesProjectFolderStaysAsItWas) {
  if (GetParam().begun_before_sharing) {
    git({"rm", "-r", "-q", "--cached", "--", ".korvane"});
    git({"commit", "-q", "-m", "project folder kept local"});
  }
  make_origin();
  open_worktree();
  task_commit({{"src/login.txt", "fixed\n"}});
  if (GetParam().begun_before_sharing) {
    git({"add", "--", ".korvane"});
    git({"commit", "-q", "-m", "share the project folder"});
    git({"push", "-q", "origin", "main"});
  }

  // Twice the team changes the folder and the branch pulls the base in.
  team_commits({{".korvane/tasks/t2/task.md", "# t2\n"}, {".korvane/tasks/t1/state.json", "{\"stage\":2}\n"}});
  pull_base_in();
  task_commit({{"src/login.txt", "fixed twice\n"}});
  team_commits({{".korvane/tasks/t3/task.md", "# t3\n"},
                {".korvane/config.yaml", "defaults:\n  base_branch: main\n  shared: true\n"},
                {"src/app.txt", "one\ntwo\nthree\nfour\n"}});
  pull_base_in();
  // And once more while the pull request is open.
  team_commits({{".korvane/tasks/t4/task.md", "# t4\n"}});
  git(wt_, {"push", "-q", "origin", branch()});

  const std::string folder_before = origin_tree(".korvane");
  host_merges();
  EXPECT_EQ(origin_tree(".korvane"), folder_before)
      << git(origin_, {"diff", "--stat", "main^1", "main", "--", ".korvane"});
  EXPECT_EQ(git(origin_, {"show", "main:src/login.txt"}), "fixed twice");
  EXPECT_EQ(git(origin_, {"show", "main:src/app.txt"}), "one\ntwo\nthree\nfour");
}

INSTANTIATE_TEST_SUITE_P(Host, PullRequestMergeTest,
                         ::testing::Values(HostMerge{"MergeCommit", false, false}, HostMerge{"Squash", true, false},
                                           HostMerge{"MergeCommitBegunBeforeSharing", false, true},
                                           HostMerge{"SquashBegunBeforeSharing", true, true}),
                         [](const ::testing::TestParamInfo<HostMerge>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::worktree
