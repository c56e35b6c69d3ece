// What follows an initialisation: the ignore entries of a fresh project (the
// project folder only while git tracks nothing in it), and its set-up started
// in the background, which the real sign-in check lets through with the stand-in.
#include "knowledge/project_setup/finish_project_init.h"
#include "setup_fixture.h"
#include "support/monitor_polls.h"

namespace korvane::project_setup::testing {
namespace {

TEST_F(SetupTest, TheIgnoreEntriesKeepASharedProjectFolderShared) {
  make_repository();
  struct Case {
    const char* name;
    std::string gitignore;  // before; "" for none
    bool track_korvane;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"a fresh repository", "", false, ".korvane-worktrees\n.korvane/\n"},
      {"both already ignored", "/.korvane\n.korvane-worktrees\n", false, "/.korvane\n.korvane-worktrees\n"},
      {"a folder the team shares through git", "node_modules\n", true, "node_modules\n.korvane-worktrees\n"},
  };
  for (const auto& c : cases) {
    fs::remove(root_ / ".gitignore");
    if (!c.gitignore.empty()) support::write_text(root_ / ".gitignore", c.gitignore);
    if (c.track_korvane) git({"add", "-f", ".korvane/config.yaml"});
    keep_project_folders_out_of_git(root_, {});
    EXPECT_EQ(support::read_text(root_ / ".gitignore"), c.expected) << c.name;
    keep_project_folders_out_of_git(root_, {});
    EXPECT_EQ(support::read_text(root_ / ".gitignore"), c.expected) << c.name << ", the second time";
  }
}

TEST_F(SetupTest, AFreshProjectsInitialisationStartsItsSetUpInTheBackground) {
  make_repository();
  serve_real_tools();
  script_working_extractors();
  finish_project_init(app_, *state_);
  EXPECT_TRUE(support::eventually([&] { return profile_status() == "completed" && design_status() == "completed"; }))
      << profile_status() << " " << design_status();
  EXPECT_EQ(rules_status(), "completed") << "the project has no instruction files: the empty rule list";
  EXPECT_NE(support::read_text(root_ / ".gitignore").find(".korvane/"), std::string::npos);
}

TEST_F(SetupTest, AProjectWithARealProfileStartsNoSetUpAndKeepsItsGitignore) {
  make_repository();
  support::write_text(korvane() / "project.md", kProfileText);
  support::write_text(korvane() / "reviews" / "taxonomy.json", "{}");
  finish_project_init(app_, *state_);
  // A set-up would start its agent from a monitor of its own: it has ended by now.
  ASSERT_TRUE(support::monitors_poll(*state_->services()->monitors));
  EXPECT_FALSE(fs::exists(root_ / ".gitignore"));
  EXPECT_EQ(profile_status(), "not_started");
  EXPECT_TRUE(state_->pty_manager.lock()->sessions().empty()) << "no agent was started";
  EXPECT_FALSE(recorded()) << "no agent was started";
}

}  // namespace
}  // namespace korvane::project_setup::testing
