// Task worktree creation and the .korvane link against real git repositories.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "git/worktree/korvane_link.h"
#include "git/worktree/sync_lock.h"
#include "git/worktree/worktree_create.h"
#include "git_fixture.h"

namespace korvane::worktree {
namespace {

using testing::fail_to_start;
using testing::GitCallRecorder;
using testing::GitRepoTest;
using testing::read_text;
using testing::starts_with_words;
using testing::write_text;
namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Runs create_worktree on a real repository and judges the result from outside: by git's own
// answers, by what is on disk and by the git calls a recorder saw. Most tests first bring the
// repository into a given state, then make the call, then check both what was made and what was
// left untouched.
class WorktreeCreateTest : public GitRepoTest {
 protected:
  // Built from the id alone, so a test can occupy the place before the call and compare the
  // returned path with it afterwards.
  fs::path worktree(const std::string& id) { return repo_ / ".korvane-worktrees" / id; }
  // An empty result means nothing modified, staged or untracked. With all untracked files listed,
  // a stray file deep in a new folder shows up under its own path.
  std::string status_in(const fs::path& folder) {
    return git(folder, {"status", "--porcelain", "--untracked-files=all"});
  }
};

// No list and an empty list mean the same: fall back to .env. A list with entries replaces that
// default instead of adding to it, so {".dev.vars", "secrets"} comes back without .env.
TEST(WorktreeAssetsToCopy, TheConfiguredListOrElseDotEnv) {
  using List = std::vector<std::string>;
  EXPECT_EQ(worktree_assets_to_copy(std::nullopt), List{".env"});
  EXPECT_EQ(worktree_assets_to_copy(List{}), List{".env"});
  // The outer parentheses are needed: the preprocessor would take the comma between the braces as
  // the start of another macro argument.
  EXPECT_EQ(worktree_assets_to_copy(List{".dev.vars", "secrets"}), (List{".dev.vars", "secrets"}));
}

TEST_F(WorktreeCreateTest, CreatesBranchLinksProjectFolderAndKeepsStatusClean) {
  // Written but not committed, so the worktree can show this file only by way of the link, not
  // through its own checkout.
  write(".korvane/tasks/t1/notes.md", "new in the main checkout\n");
  auto info = create_worktree(repo_, "task-login-ab12", "main", std::nullopt, {});
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->worktree_path, worktree("task-login-ab12"));
  EXPECT_EQ(info->branch, "feature/task-login-ab12");
  EXPECT_EQ(info->base_branch, "main");
  // The new branch starts exactly at the base; setting up the link adds no commit to it.
  EXPECT_EQ(rev("refs/heads/feature/task-login-ab12"), rev("main"));

  // The tracked .korvane of the checkout was replaced by a link to the shared folder.
  const fs::path link = info->worktree_path / ".korvane";
  ASSERT_TRUE(fs::is_symlink(link));
  // read_symlink gives the stored target unresolved, so this also pins that the link holds the
  // path under repo_ and not a relative one.
  EXPECT_EQ(fs::read_symlink(link), repo_ / ".korvane");
  EXPECT_EQ(worktree_korvane_shape(info->worktree_path), "junction");
  EXPECT_EQ(read_text(link / "tasks/t1/notes.md"), "new in the main checkout\n");
  // The link stands where the branch has tracked files, which git would otherwise report as
  // deletions plus a new entry. An empty status shows that both are hidden.
  EXPECT_EQ(status_in(info->worktree_path), "");
}

TEST_F(WorktreeCreateTest, AttachesToAnExistingBranch) {
  git({"branch", "feature/task-old-1", "main"});
  // Puts the branch one commit ahead of main; otherwise attaching to it and starting over from
  // main would give the same HEAD.
  const std::string tip = commit_on("feature/task-old-1", {{"work.txt", "done\n"}});
  auto info = create_worktree(repo_, "task-old-1", "main", std::nullopt, {});
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->branch, "feature/task-old-1");
  // For a branch that exists the base is not applied: HEAD is the branch's own tip.
  EXPECT_EQ(git(info->worktree_path, {"rev-parse", "HEAD"}), tip);
}

TEST_F(WorktreeCreateTest, ReportsGitFailuresWithTheirTexts) {
  // The folder is already there: both the add and the attach fail.
  fs::create_directories(worktree("task-busy-1") / "keep");
  // The file matters, because git worktree add accepts a folder that exists but is empty.
  write_text(worktree("task-busy-1") / "keep/file", "x");
  // With the branch there as well, creating it anew fails first and leads to the attach, which
  // then fails on the full folder. The error names that second step.
  git({"branch", "feature/task-busy-1", "main"});
  auto busy = create_worktree(repo_, "task-busy-1", "main", std::nullopt, {});
  ASSERT_FALSE(busy);
  EXPECT_THAT(busy.error(), HasSubstr("git worktree add failed (attach to existing branch): "));
  // A failed creation does not clear away a folder it did not make.
  EXPECT_TRUE(fs::exists(worktree("task-busy-1") / "keep/file"));

  // Any other failure: no attach is tried.
  GitCallRecorder recorder;
  // A well-formed name that resolves to nothing passes the name check, so the failure comes from
  // git itself and carries the text of the first add.
  auto missing = create_worktree(repo_, "task-new-1", "no-such-base", std::nullopt, {});
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error(), HasSubstr("git worktree add failed: "));
  // Counts add commands: one is the first attempt alone, two would mean that an attach followed
  // it.
  int adds = 0;
  for (const auto& call : recorder.calls()) adds += starts_with_words(call, {"worktree", "add"}) ? 1 : 0;
  EXPECT_EQ(adds, 1);

  // Here git never runs at all, which has its own text, distinct from that of a git that ran and
  // returned an error.
  GitCallRecorder no_git(fail_to_start({"worktree", "add"}));
  auto unstartable = create_worktree(repo_, "task-new-2", "main", std::nullopt, {});
  ASSERT_FALSE(unstartable);
  EXPECT_THAT(unstartable.error(), HasSubstr("Failed to invoke git worktree add: "));
}

// A takeover needs three things at once: this repository registers a worktree at the task's path,
// that worktree has the task's branch checked out, and the path is a real folder. The cases
// further down break these one at a time.
TEST_F(WorktreeCreateTest, TakesOverTheTasksOwnWorktreeThatGitRegistersAndNothingElse) {
  // What a start that failed after `git worktree add` leaves: the worktree and
  // its branch, with work in it, and nothing recorded.
  const fs::path stuck = worktree("task-stuck-1");
  // Made with plain git, so its .korvane is still the tracked copy and not the link.
  git({"worktree", "add", stuck.string(), "-b", "feature/task-stuck-1", "main"});
  write_text(stuck / "work.txt", "kept\n");
  git(stuck, {"add", "work.txt"});
  git(stuck, {"commit", "-q", "-m", "work"});
  // One commit past main, so a worktree made afresh from the base would be noticed below.
  const std::string tip = git(stuck, {"rev-parse", "HEAD"});
  {
    GitCallRecorder recorder;
    auto info = create_worktree(repo_, "task-stuck-1", "main", std::nullopt, {});
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->worktree_path, stuck);
    EXPECT_EQ(info->branch, "feature/task-stuck-1");
    // The registered worktree is recognised without trying an add and reading its failure.
    for (const auto& call : recorder.calls()) EXPECT_FALSE(starts_with_words(call, {"worktree", "add"}));
  }
  EXPECT_EQ(git(stuck, {"rev-parse", "HEAD"}), tip);
  EXPECT_EQ(read_text(stuck / "work.txt"), "kept\n");
  // A takeover completes the setup: the tracked copy is swapped for the link, and the status stays
  // empty as after a normal creation.
  EXPECT_EQ(worktree_korvane_shape(stuck), "junction");
  EXPECT_EQ(status_in(stuck), "");

  // Registrations that are not the task's own worktree keep the error.
  const fs::path elsewhere = root_ / "elsewhere";
  const fs::path other_repo = root_ / "other";
  // A clone keeps worktree registrations of its own, which the task-foreign-1 case uses.
  git(root_, {"clone", "-q", repo_.string(), other_repo.string()});
  // make puts the obstacle at the task's folder, given the task's branch name; error is a part of
  // the text expected for it.
  struct Case {
    std::string id;
    std::function<void(const fs::path& folder, const std::string& branch)> make;
    std::string error;
  } cases[] = {
      {"task-other-1",
       [&](const fs::path& folder, const std::string& branch) {
         // The task's branch exists but is checked out nowhere; the worktree in its place is on
         // another branch. Right folder, wrong branch.
         git({"branch", branch, "main"});
         git({"worktree", "add", folder.string(), "-b", "feature/someone-else", "main"});
       },
       "git worktree add failed (attach to existing branch): "},
      {"task-detached-1",
       [&](const fs::path& folder, const std::string& branch) {
         // The folder is registered here, but with a detached HEAD it has no branch that could
         // match the task's.
         git({"branch", branch, "main"});
         git({"worktree", "add", "--detach", folder.string(), "main"});
       },
       "git worktree add failed (attach to existing branch): "},
      {"task-foreign-1",
       [&](const fs::path& folder, const std::string& branch) {
         // Folder and branch name both fit, since the branch exists in both repositories. Only the
         // repository that registers the worktree differs.
         git({"branch", branch, "main"});
         git(other_repo, {"worktree", "add", folder.string(), "-b", branch});
       },
       "git worktree add failed (attach to existing branch): "},
      {"task-linked-1",
       [&](const fs::path& folder, const std::string& branch) {
         // The right branch in a registered worktree, but at another path; the task's folder is a
         // mere link to it. This is refused for being a link, before the question of registration
         // can count in its favour.
         git({"worktree", "add", elsewhere.string(), "-b", branch, "main"});
         fs::create_directory_symlink(elsewhere, folder);
       },
       "is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const fs::path folder = worktree(c.id);
    c.make(folder, "feature/" + c.id);
    // Taken after the obstacle is in place, so the comparison after the call shows that the
    // refusal neither added nor dropped a registration.
    const std::string listed = git({"worktree", "list", "--porcelain"});
    auto refused = create_worktree(repo_, c.id, "main", std::nullopt, {});
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), HasSubstr(c.error));
    EXPECT_EQ(git({"worktree", "list", "--porcelain"}), listed);
    // Nothing was linked into the refused folder. For task-linked-1 the path leads through the
    // link, so this looks into elsewhere itself.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(folder / ".korvane")));
  }
}

// Both values end up in paths or git arguments, so they are checked first. Upper case, slashes and
// dots that climb are refused in an id; a base must be neither empty nor start like an option.
TEST_F(WorktreeCreateTest, RefusesBadIdsAndBaseBranchesBeforeTouchingAnything) {
  struct Case {
    std::string id;
    std::string base;
    std::string error;
  };
  const Case cases[] = {
      {"", "main", "Task ID must not be empty"},
      {"../../outside", "main", "Invalid task ID: ../../outside"},
      {"Task-Upper", "main", "Invalid task ID: Task-Upper"},
      {"a/b", "main", "Invalid task ID: a/b"},
      {"task-ok-1", "--upload-pack=touch pwned", "Invalid base branch name"},
      {"task-ok-1", "", "Invalid base branch name"},
  };
  for (const Case& c : cases) {
    // A fresh recorder for each case, so the calls of one case are not counted against the next.
    GitCallRecorder recorder;
    auto info = create_worktree(repo_, c.id, c.base, std::nullopt, {});
    ASSERT_FALSE(info) << c.id << " " << c.base;
    EXPECT_THAT(info.error(), HasSubstr(c.error));
    EXPECT_FALSE(recorder.ran({"worktree"})) << c.id;
    // The refusal comes even before the parent folder for worktrees is made.
    EXPECT_FALSE(fs::exists(repo_ / ".korvane-worktrees")) << c.id;
  }
  // Seen from .korvane-worktrees, ../../outside climbs past the repository to a folder beside it.
  EXPECT_FALSE(fs::exists(root_ / "outside"));
  // --upload-pack names a program for git to run, so this file would show that the base had been
  // taken as an option.
  EXPECT_FALSE(fs::exists(repo_ / "pwned"));
}

TEST_F(WorktreeCreateTest, WithoutProjectFolderMakesNoLinkAndNoExcludes) {
  // Removed and committed, so the folder is missing from the main checkout and from the base
  // branch alike.
  git({"rm", "-r", "-q", ".korvane"});
  commit_all("no project folder");
  GitCallRecorder recorder;
  auto info = create_worktree(repo_, "task-plain-1", "main", std::nullopt, {});
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(worktree_korvane_shape(info->worktree_path), "absent");
  // The worktree's own excludes are set up through its per-worktree config; with no link to hide,
  // that config is not written.
  EXPECT_FALSE(recorder.ran({"config", "--worktree"}));
}

TEST_F(WorktreeCreateTest, CopiesOnlyIgnoredUntrackedValidAssets) {
  write(".gitignore", ".env\nsecrets/\n.dev.vars\n");
  write("tracked.env", "tracked\n");
  commit_all("ignore rules");
  git({"add", "-f", "tracked.env"});
  write(".env", "TOKEN=1\n");
  write(".dev.vars", "VAR=2\n");
  write("secrets/a/key.pem", "key\n");
  write("visible.txt", "not ignored\n");
  // Changed after the commit, so the content tells the branch's version from the one in the main
  // checkout.
  write("tracked.env", "changed locally\n");

  ::testing::internal::CaptureStderr();
  // The entries cover one rule each: padding is trimmed, paths that climb, are absolute, empty or
  // name the worktrees folder are refused, a folder is copied with all below it, and a missing
  // file is passed over. .env exists but is left out on purpose.
  auto info =
      create_worktree(repo_, "task-assets-1", "main",
                      std::vector<std::string>{"  .dev.vars  ", "../outside", "/etc/passwd", "", ".korvane-worktrees",
                                               "secrets", "visible.txt", "tracked.env", "missing.env"},
                      {});
  // Read before the first ASSERT, which returns from the test on failure and would leave stderr
  // captured.
  const std::string warnings = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(info) << info.error();
  const fs::path wt = info->worktree_path;
  EXPECT_EQ(read_text(wt / ".dev.vars"), "VAR=2\n");
  EXPECT_EQ(read_text(wt / "secrets/a/key.pem"), "key\n");
  // Not ignored and untracked: it reaches the worktree no other way, so it is
  // copied, kept out of the worktree's commits, and the builder is told.
  EXPECT_EQ(read_text(wt / "visible.txt"), "not ignored\n");
  // check-ignore prints the path only if a rule covers it. The committed .gitignore has none for
  // this file, so the rule comes from the worktree's own excludes.
  EXPECT_EQ(git(wt, {"check-ignore", "visible.txt"}), "visible.txt");
  EXPECT_FALSE(fs::exists(wt / ".env"));  // not in the list
  EXPECT_FALSE(fs::exists(wt / ".korvane-worktrees"));
  // The local change stayed behind: copying it would have made the new worktree dirty from the
  // start.
  EXPECT_EQ(read_text(wt / "tracked.env"), "tracked\n");
  for (const char* rejected : {"../outside", "/etc/passwd", ".korvane-worktrees"}) {
    EXPECT_THAT(warnings, HasSubstr(std::string("Warning: skipping invalid worktree asset entry ") + rejected +
                                    ". (must be a repo-relative path without `..`).\n"));
  }
  // The empty entry is reported too, with nothing between "entry " and the full stop.
  EXPECT_THAT(warnings, HasSubstr("Warning: skipping invalid worktree asset entry . (must"));
  // The notes follow the order of the configured list, so the whole vector can be compared.
  // .dev.vars and secrets were plainly copied and have no line here.
  const std::vector<std::string> notes{
      "Warning: skipping invalid worktree asset entry ../outside. (must be a repo-relative path without `..`).",
      "Warning: skipping invalid worktree asset entry /etc/passwd. (must be a repo-relative path without `..`).",
      "Warning: skipping invalid worktree asset entry . (must be a repo-relative path without `..`).",
      "Warning: skipping invalid worktree asset entry .korvane-worktrees. (must be a repo-relative path without `..`).",
      "Note: worktree asset visible.txt was copied, but git does not ignore it in " + repo_.string() +
          "; add it to .gitignore so it is never committed there.",
      "Note: worktree asset tracked.env is not copied: git tracks it, so the worktree has the branch's version of it.",
  };
  EXPECT_EQ(info->asset_notes, notes) << "every asset not simply copied has its word; a missing one has none";
  // The caller's notes and the stderr lines are the same words, one line to a note.
  for (const std::string& note : notes) EXPECT_THAT(warnings, HasSubstr(note + "\n"));

  // An empty list still tries .env.
  auto second = create_worktree(repo_, "task-assets-2", "main", std::vector<std::string>{}, {});
  ASSERT_TRUE(second) << second.error();
  // Ignored by the committed rules, so this one is copied without any special handling.
  EXPECT_EQ(read_text(second->worktree_path / ".env"), "TOKEN=1\n");
}

TEST_F(WorktreeCreateTest, AssetIgnoredOnlyInTheMainCheckoutIsExcludedInTheWorktree) {
  // The ignore line is not committed, so the worktree's checkout does not have it.
  write(".gitignore", ".env\n");
  write(".env", "TOKEN=secret\n");
  auto info = create_worktree(repo_, "task-secret-1", "main", std::nullopt, {});
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(read_text(info->worktree_path / ".env"), "TOKEN=secret\n");
  // The worktree lacks the rule itself, so its own excludes must have taken it over for the copied
  // file.
  EXPECT_EQ(git(info->worktree_path, {"check-ignore", ".env"}), ".env");
  git(info->worktree_path, {"add", "-A"});
  // Even adding everything stages nothing, so neither the secret nor the link can slip into a
  // commit that way.
  EXPECT_EQ(git(info->worktree_path, {"diff", "--cached", "--name-only"}), "");
}

TEST_F(WorktreeCreateTest, AssetThatCannotBeExcludedIsSkipped) {
  // No project folder: the worktree gets no excludes file of its own.
  git({"rm", "-r", "-q", ".korvane"});
  commit_all("no project folder");
  // Again not committed: the worktree has neither this rule nor excludes of its own, and a copied
  // .env would be open to the next add.
  write(".gitignore", ".env\n");
  write(".env", "TOKEN=secret\n");
  ::testing::internal::CaptureStderr();
  auto info = create_worktree(repo_, "task-secret-2", "main", std::nullopt, {});
  const std::string warnings = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(info) << info.error();
  // Only the asset is given up; the worktree itself is still created.
  EXPECT_FALSE(fs::exists(info->worktree_path / ".env"));
  EXPECT_THAT(warnings, HasSubstr("Warning: skipping worktree asset .env: git does not ignore it"));
}

TEST_F(WorktreeCreateTest, ALinkedWorktreesFolderIsRefusedBeforeGitRuns) {
  const fs::path victim = root_ / "victim";
  write_text(victim / "precious.txt", "keep\n");
  // The link is one level above the task's folder, so looking at the last part of the path alone
  // would not find it.
  fs::create_directory_symlink(victim, repo_ / ".korvane-worktrees");
  GitCallRecorder recorder;
  auto info = create_worktree(repo_, "task-link-1", "main", std::nullopt, {});
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(),
            "Worktree of task task-link-1 refused: " + (repo_ / ".korvane-worktrees").string() + " is a symbolic link");
  EXPECT_FALSE(recorder.ran({"worktree"}));
  // The iterator lists direct entries only; the one is precious.txt, so no task folder was made
  // behind the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(victim), fs::directory_iterator()), 1);
  // run is used because a failing git is the expected answer here. No branch is left over from the
  // refused creation.
  EXPECT_FALSE(run(repo_, {"rev-parse", "--verify", "-q", "refs/heads/feature/task-link-1"}).success());
}

TEST_F(WorktreeCreateTest, ATrackedKorvaneLinkIsReplacedByTheLinkToTheMainCheckout) {
  // A base branch on which a collaborator committed .korvane as a link to a folder of their choice.
  const fs::path victim = root_ / "victim";
  write_text(victim / "precious.txt", "keep\n");
  // A separate index file lets the commit be put together without touching the checkout or the
  // index of repo_.
  const std::vector<std::pair<std::string, std::string>> index = {{"GIT_INDEX_FILE", (root_ / "link.index").string()}};
  git(repo_, {"read-tree", "main"}, index);
  // --cached drops the entries from that index only; the files on disk stay.
  git(repo_, {"rm", "-r", "-q", "--cached", ".korvane"}, index);
  // Git stores a symbolic link as a blob holding the target path, entered in the index with mode
  // 120000.
  const std::string blob = git(repo_, {"hash-object", "-w", "--stdin"}, {}, victim.string());
  git(repo_, {"update-index", "--add", "--cacheinfo", "120000," + blob + ",.korvane"}, index);
  const std::string tree = git(repo_, {"write-tree"}, index);
  // The commit is made straight from the tree and named by a ref, so the link is never checked out
  // in the main checkout.
  git({"update-ref", "refs/heads/linked", git({"commit-tree", tree, "-p", "main", "-m", "project folder as a link"})});

  auto info = create_worktree(repo_, "task-linked-1", "linked", std::nullopt, {});
  ASSERT_TRUE(info) << info.error();
  const fs::path link = info->worktree_path / ".korvane";
  // The checkout of this branch first creates the committed link to victim; what remains is the
  // link to the main checkout.
  EXPECT_EQ(fs::read_symlink(link), repo_ / ".korvane");
  EXPECT_EQ(status_in(info->worktree_path), "");
  // Writes through the worktree's .korvane (the sync lock among them) reach the main checkout only.
  {
    auto lock = acquire_sync_lock(info->worktree_path);
    ASSERT_TRUE(lock) << lock.error();
  }
  // The lock file outlives the lock, so it can still be looked for after the block has released
  // it.
  EXPECT_TRUE(fs::exists(repo_ / ".korvane/.sync.lock"));
  EXPECT_EQ(std::distance(fs::directory_iterator(victim), fs::directory_iterator()), 1);

  // Our own link is kept as it is; any other link there is replaced.
  EXPECT_TRUE(link_korvane_dir(link, repo_ / ".korvane"));
  EXPECT_EQ(fs::read_symlink(link), repo_ / ".korvane");
  // Removes the link itself, not the folder it points to.
  fs::remove(link);
  fs::create_directory_symlink(victim, link);
  EXPECT_TRUE(link_korvane_dir(link, repo_ / ".korvane"));
  EXPECT_EQ(fs::read_symlink(link), repo_ / ".korvane");
  // Replacing the other link did not delete through it.
  EXPECT_EQ(read_text(victim / "precious.txt"), "keep\n");
}

TEST_F(WorktreeCreateTest, StripAndRestoreTheLink) {
  auto info = create_worktree(repo_, "task-strip-1", "main", std::nullopt, {});
  ASSERT_TRUE(info) << info.error();
  const fs::path link = info->worktree_path / ".korvane";
  {
    // Swaps the link for an empty real folder for as long as the returned object lives; its end
    // puts the link back. The blocks in this test set that moment.
    auto stripped = strip_korvane_link(info->worktree_path);
    ASSERT_TRUE(stripped) << stripped.error();
    EXPECT_EQ(stripped->target(), repo_ / ".korvane");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_empty(link));
    EXPECT_TRUE(fs::exists(repo_ / ".korvane/tasks/t1/task.md"));
    write_text(link / "written-by-git", "x");  // whatever git left is cleared on restore
  }
  EXPECT_EQ(fs::read_symlink(link), repo_ / ".korvane");
  EXPECT_FALSE(fs::exists(repo_ / ".korvane/written-by-git"));

  // A relative link is also stripped, and comes back with an absolute target.
  fs::remove(link);
  // A relative target counts from the folder that holds the link: two levels up from
  // .korvane-worktrees/task-strip-1 is the repository. The shape is then "symlink", while an
  // absolute target gives "junction".
  fs::create_directory_symlink("../../.korvane", link);
  EXPECT_EQ(worktree_korvane_shape(info->worktree_path), "symlink");
  {
    auto stripped = strip_korvane_link(info->worktree_path);
    ASSERT_TRUE(stripped);
  }
  EXPECT_EQ(worktree_korvane_shape(info->worktree_path), "junction");

  // A plain folder is left as it is.
  ASSERT_TRUE(remove_korvane_junction(info->worktree_path));
  EXPECT_EQ(worktree_korvane_shape(info->worktree_path), "absent");
  // Creates .korvane as an ordinary folder with a file of its own.
  write_text(link / "own.txt", "own copy\n");
  {
    auto stripped = strip_korvane_link(info->worktree_path);
    ASSERT_TRUE(stripped);
    // No target means there was no link, so the end of the block has nothing to restore and must
    // not clear the folder.
    EXPECT_FALSE(stripped->target());
  }
  EXPECT_EQ(worktree_korvane_shape(info->worktree_path), "own_copy");
  EXPECT_EQ(read_text(link / "own.txt"), "own copy\n");
  EXPECT_TRUE(fs::exists(repo_ / ".korvane/tasks/t1/task.md"));

  // By now this is a real folder, so the recursive delete stays inside the worktree.
  fs::remove_all(link);
  write_text(link, "a file\n");
  // Neither a link nor a folder: a plain file in that place gets its own answer instead of passing
  // for absent.
  EXPECT_EQ(worktree_korvane_shape(info->worktree_path), "unknown");
}

}  // namespace
}  // namespace korvane::worktree
