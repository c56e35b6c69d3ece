// The repository-root .gitignore entries added after initialisation.
#include "project_knowledge/finish_project_init.h"

#include "temp_folder.h"

namespace korvane::project_knowledge {
namespace {

using support::read_text;
using RepoGitignoreTest = TempFolderTest;

TEST_F(RepoGitignoreTest, AddsOnlyWhatIsMissingAndOnlyOnce) {
  ensure_repo_root_gitignore(root_);
  EXPECT_EQ(read_text(root_ / ".gitignore"), ".korvane/\n.korvane-worktrees\n");
  ensure_repo_root_gitignore(root_);
  EXPECT_EQ(read_text(root_ / ".gitignore"), ".korvane/\n.korvane-worktrees\n");

  put(".gitignore", "node_modules\n/.korvane\n.korvane-worktreesX/");
  ensure_repo_root_gitignore(root_);
  EXPECT_EQ(read_text(root_ / ".gitignore"), "node_modules\n/.korvane\n.korvane-worktreesX/\n.korvane-worktrees\n");
}

}  // namespace
}  // namespace korvane::project_knowledge
