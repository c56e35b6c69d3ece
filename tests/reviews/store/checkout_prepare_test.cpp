// The review checkout on real repositories with a bare origin: which commit the
// base branch pins, creation with its prune and retry, re-pinning, and the
// folders that a hard reset must never touch (a link to the builder's checkout,
// a repository of its own, a worktree with a branch), the live-run refusal and
// branch names that would read as options.
#include <gtest/gtest.h>

#include <memory>

#include "base/logging/crash_reporter.h"
#include "reviews/store/review_checkout.h"
#include "support/recording_crash_reporter.h"
#include "git/worktree/git_fixture.h"

namespace korvane::reviews {
namespace {

using support::read_text;
using support::write_text;
using worktree::testing::GitCallRecorder;
using worktree::testing::GitRepoTest;
namespace fs = std::filesystem;

// Runs prepare_review_checkout on the fixture's repositories and checks the returned result, the
// folders and branches left on disk, and the keys of the crash reports sent on the way. The
// fixture installs a recording reporter around each test, and tests that care how git was called
// put a GitCallRecorder in scope before the call. Failures to create and to pin the checkout carry
// the same hint, kept here once.
const std::string kCheckoutTestHint =
    "Delete `.korvane-worktrees/.review-base` and start the review again — it holds no state of its own and is "
    "recreated from the base branch.";

class ReviewCheckoutTest : public GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    logging::install_crash_reporter_client(reporter_);
  }
  void TearDown() override {
    // Takes this test's reporter out again, so nothing sent after the test lands in it.
    logging::install_crash_reporter_client(nullptr);
    GitRepoTest::TearDown();
  }

  fs::path checkout() const { return repo_ / ".korvane-worktrees" / ".review-base"; }
  std::string checkout_head() { return git(checkout(), {"rev-parse", "HEAD"}); }

  // A value in live is the commit that a run in progress is reading; nullopt means there is no
  // such run. The trailing braces pass default git limits.
  Result<ReviewCheckout> prepare(const std::string& branch, std::optional<std::string> live = std::nullopt) {
    return prepare_review_checkout(repo_, branch, live, {});
  }

  // The keys of the crash reports sent so far, in order.
  std::vector<std::string> reported_keys() {
    // A report without a "key" tag adds nothing here, so an empty list means that no keyed report
    // was sent.
    std::vector<std::string> keys;
    for (const auto& report : reporter_->reports()) {
      for (const auto& [name, value] : report.tags) {
        if (name == "key") keys.push_back(value);
      }
    }
    return keys;
  }

  // The builder's own work in the main checkout: an edit of a tracked file and a new file.
  void leave_uncommitted_work() {
    // A hard reset in the main checkout would revert this tracked file, which makes it the
    // telltale for a reset that went to the wrong place.
    write("README.md", "work in progress\n");
    write("notes.txt", "not yet added\n");
  }

  std::shared_ptr<support::RecordingCrashReporter> reporter_ = std::make_shared<support::RecordingCrashReporter>();
};

TEST_F(ReviewCheckoutTest, CreatesADetachedCheckoutAtTheLocalTipAndRepinsItWithAResetOnly) {
  make_origin();
  const std::string pushed = rev("main");
  // Moves main one commit past what origin has, so the commit returned shows which of the two was
  // chosen.
  const std::string local = commit_on("main", {{"src/app.txt", "local only\n"}});
  ASSERT_NE(pushed, local);

  // The blanks and the tab must be gone both from the name that is resolved and from the branch
  // that is returned.
  auto made = prepare("  main \t");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->path, checkout());
  EXPECT_EQ(made->commit, local);  // the local branch wins over origin/main
  EXPECT_EQ(made->branch, "main");
  EXPECT_EQ(checkout_head(), local);
  EXPECT_EQ(review_base_checkout_dir(repo_), checkout());

  const std::string later = commit_on("main", {{"src/app.txt", "later\n"}});
  // Changes a tracked file inside the checkout. Moving HEAD alone would leave this text in place;
  // the hard reset has to overwrite it.
  write_text(checkout() / "src/app.txt", "scribbled by an agent\n");
  GitCallRecorder recorder;
  auto repinned = prepare("main");
  ASSERT_TRUE(repinned) << repinned.error();
  EXPECT_EQ(repinned->commit, later);
  EXPECT_EQ(checkout_head(), later);
  EXPECT_EQ(read_text(checkout() / "src/app.txt"), "later\n");
  EXPECT_TRUE(recorder.ran({"reset", "--hard", later}));
  // An existing checkout is moved in place, so no worktree subcommand may run the second time.
  EXPECT_FALSE(recorder.ran({"worktree"}));
  // Each git call of the re-pin must turn off the terminal prompt, which could otherwise wait for
  // an answer nobody gives, and must carry a time limit although prepare passes none of its own.
  for (const auto& call : recorder.calls()) {
    EXPECT_NE(std::find(call.env_set.begin(), call.env_set.end(),
                        std::pair<std::string, std::string>("GIT_TERMINAL_PROMPT", "0")),
              call.env_set.end());
    EXPECT_TRUE(call.time_limit.has_value());
  }
  EXPECT_TRUE(reported_keys().empty());
}

TEST_F(ReviewCheckoutTest, ABranchOnlyOnOriginResolvesThroughItsTrackingBranch) {
  make_origin();
  git({"branch", "release"});
  const std::string released = commit_on("release", {{"src/app.txt", "released\n"}});
  git({"push", "-q", "origin", "release"});
  git({"fetch", "-q", "origin"});
  // Leaves origin/release as the only name for the commit. It takes -D because release holds a
  // commit that main does not have.
  git({"branch", "-D", "release"});

  auto made = prepare(" release ");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->commit, released);
  EXPECT_EQ(made->branch, "release");
  EXPECT_EQ(checkout_head(), released);
}

TEST_F(ReviewCheckoutTest, ARevParseThatPrintsOnlyWhiteSpaceDoesNotResolve) {
  make_origin();
  bool replaced = false;
  GitCallRecorder recorder(
      [&](const platform::ProcessCommand& command) -> std::optional<Result<platform::ProcessResult>> {
        // Only the first rev-parse --verify, the one for the local branch, gets the made-up
        // answer. Returning nullopt lets a call go through to the real git.
        if (replaced || !worktree::testing::starts_with_words(command, {"rev-parse", "--verify"})) return std::nullopt;
        replaced = true;
        // Exit code 0 with blank output: success alone must not count as a resolved commit, or an
        // empty name would be pinned.
        return platform::ProcessResult{.exit_code = 0, .out = " \n\t\n"};
      });
  auto made = prepare("main");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->commit, rev("origin/main"));
  // main has not moved since make_origin, so the commit alone would not prove the fallback; this
  // recorded call does.
  EXPECT_TRUE(recorder.ran({"rev-parse", "--verify", "--quiet", "--end-of-options", "origin/main^{commit}"}));
}

TEST_F(ReviewCheckoutTest, BlankOrUnknownBranchesAndNamesThatReadAsOptionsFailWithTheirTexts) {
  {
    GitCallRecorder recorder;
    auto blank = prepare("   ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(),
              "No base branch is configured for reviews. Set `defaults.base_branch` in .korvane/config.yaml, then "
              "start the review again.");
    // A blank name is turned down before any git runs.
    EXPECT_TRUE(recorder.calls().empty());
  }
  auto unknown = prepare(" nope ");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(),
            "Base branch 'nope' does not exist locally or on origin, so the review checkout cannot be pinned. Fetch "
            "the branch (git fetch origin nope) or correct `defaults.base_branch` in .korvane/config.yaml, then start "
            "the review again.");
  // The second name starts with a blank, so the test for a leading dash has to look at the trimmed
  // name.
  for (const std::string name : {"-x", " --output=/tmp/owned", "-"}) {
    GitCallRecorder recorder;
    auto refused = prepare(name);
    ASSERT_FALSE(refused) << name;
    EXPECT_NE(refused.error().find("begins with \"-\""), std::string::npos) << refused.error();
    EXPECT_TRUE(recorder.calls().empty()) << name;
  }
  // One key for the blank name, then four for the unknown branch and the three names with a dash,
  // in the order of the calls above.
  EXPECT_EQ(reported_keys(),
            (std::vector<std::string>{"reviews.checkout.unconfiguredBranch", "reviews.checkout.unresolvedBranch",
                                      "reviews.checkout.unresolvedBranch", "reviews.checkout.unresolvedBranch",
                                      "reviews.checkout.unresolvedBranch"}));
  EXPECT_FALSE(fs::exists(repo_ / ".korvane-worktrees"));
}

TEST_F(ReviewCheckoutTest, ALeftoverFolderWithoutMarkerFailsAfterAPruneAndRetryQuotingBothAttempts) {
  // The folder is not empty and has no .git, so it does not count as a checkout to re-pin, and git
  // refuses to add a worktree over it.
  write_text(checkout() / "leftover.txt", "from an old run\n");
  GitCallRecorder recorder;
  auto made = prepare("main");
  ASSERT_FALSE(made);
  const std::string& text = made.error();
  const std::string prefix = "Failed to create the review checkout at .korvane-worktrees/.review-base. " +
                             kCheckoutTestHint + " (git said: git worktree failed: ";
  EXPECT_TRUE(text.starts_with(prefix)) << text;
  // The error quotes the second attempt first and the first attempt after it.
  EXPECT_NE(text.find("; first attempt: git worktree failed: "), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(")"));
  EXPECT_NE(text.find("already exists"), std::string::npos) << text;

  std::vector<std::string> words;
  for (const auto& call : recorder.calls()) {
    // Keeps just the word after "worktree" from each such call, which gives the order of the
    // attempts.
    const auto all = worktree::testing::git_words(call);
    if (all.front() == "worktree") words.push_back(all.at(1));
  }
  EXPECT_EQ(words, (std::vector<std::string>{"add", "prune", "add"}));
  // Two failed attempts make one report, sent under the creation key.
  EXPECT_EQ(reported_keys(), std::vector<std::string>{"reviews.checkout.createFailed"});
  EXPECT_EQ(read_text(checkout() / "leftover.txt"), "from an old run\n");
}

TEST_F(ReviewCheckoutTest, AStaleRegistrationIsPrunedAndTheSecondAttemptCreatesTheCheckout) {
  ASSERT_TRUE(prepare("main"));
  fs::remove_all(checkout());  // the folder has gone, git's record of it stays
  // Git refuses to add a worktree at a path it still has registered, even with the folder missing.
  // The prune drops that record, and a retry that succeeds reports nothing.
  auto made = prepare("main");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(checkout_head(), rev("main"));
  EXPECT_TRUE(reported_keys().empty());
}

// Folders at the checkout's place that a hard reset would wreck: each is refused
// with the reset text, the builder's uncommitted work and branches untouched.
TEST_F(ReviewCheckoutTest, ACheckoutThatIsNotOurLinkedWorktreeIsNeverReset) {
  struct Planted {
    std::string name;
    std::function<void()> plant;
  };
  const std::vector<Planted> cases = {
      {"the checkout folder is a link to the main checkout",
       [&] {
         fs::create_directories(checkout().parent_path());
         fs::create_directory_symlink(repo_, checkout());
       }},
      {"the worktrees folder is a link to the main checkout's parent",
       [&] {
         // Here both levels are links: .korvane-worktrees leads to root_, and .review-base in
         // there leads back to the main checkout.
         fs::create_directory_symlink(root_, repo_ / ".korvane-worktrees");
         fs::create_directory_symlink(repo_, root_ / ".review-base");
       }},
      {"a plain folder holding a repository of its own",
       [&] {
         git(root_, {"init", "-q", checkout().string()});
         write_text(checkout() / "mine.txt", "kept\n");
       }},
      {"a plain folder holding a .git file that leads nowhere",
       [&] { write_text(checkout() / ".git", "gitdir: /nowhere\n"); }},
      {"a worktree of the project with a branch checked out",
       [&] {
         // A hard reset moves the branch that is checked out, so resetting this worktree would
         // drag feature along to main's tip.
         git({"worktree", "add", "-q", "-b", "feature", checkout().string()});
       }},
  };
  for (const auto& planted : cases) {
    SCOPED_TRACE(planted.name);
    std::error_code ignored;
    // Clears what the previous case planted. remove_all deletes a link itself and does not follow
    // it, so the main checkout behind a link survives.
    fs::remove_all(repo_ / ".korvane-worktrees", ignored);
    fs::remove(root_ / ".review-base", ignored);
    // The prune has to come before the delete, since git will not delete a branch that a
    // registered worktree has checked out.
    git({"worktree", "prune"});
    run(repo_, {"branch", "-D", "feature"});
    git({"checkout", "-q", "--", "README.md"});
    fs::remove(repo_ / "notes.txt", ignored);
    planted.plant();
    leave_uncommitted_work();
    // Advances main after planting, so feature stays behind the tip and a reset would show as a
    // moved branch.
    commit_on("main", {{"src/app.txt", "moved on\n"}});
    const std::string moved = rev("main");
    // For a missing branch this prints nothing, so in the cases without feature the later
    // comparison sets empty against empty.
    const std::string feature_tip = run(repo_, {"rev-parse", "--verify", "-q", "feature"}).out;

    auto made = prepare("main");
    ASSERT_FALSE(made);
    EXPECT_TRUE(
        made.error().starts_with("Failed to pin the review checkout at .korvane-worktrees/.review-base to "
                                 "the base branch tip. " +
                                 kCheckoutTestHint + " (git said: "))
        << made.error();
    EXPECT_EQ(read("README.md"), "work in progress\n");
    EXPECT_EQ(read("notes.txt"), "not yet added\n");
    EXPECT_EQ(rev("main"), moved);
    EXPECT_EQ(run(repo_, {"rev-parse", "--verify", "-q", "feature"}).out, feature_tip);
    if (fs::exists(checkout() / "mine.txt")) {
      EXPECT_EQ(read_text(checkout() / "mine.txt"), "kept\n");
    }
  }
  // The reporter lives for the whole test, so the keys add up to one for each case.
  EXPECT_EQ(reported_keys(), std::vector<std::string>(cases.size(), "reviews.checkout.resetFailed"));
}

TEST_F(ReviewCheckoutTest, ALinkedCheckoutIsNotTakenForTheCheckout) {
  fs::create_directories(checkout().parent_path());
  // The main checkout has a .git of its own, so looking for that entry through the link would
  // wrongly find a checkout.
  fs::create_directory_symlink(repo_, checkout());
  EXPECT_EQ(review_base_checkout_dir(repo_), std::nullopt);
  fs::remove(checkout());
  EXPECT_EQ(review_base_checkout_dir(repo_), std::nullopt);
  fs::create_directories(checkout());
  // An empty .git file is enough for this lookup, which does not ask git whether the worktree
  // works. The stricter tests belong to prepare_review_checkout.
  write_text(checkout() / ".git", "");
  EXPECT_EQ(review_base_checkout_dir(repo_), checkout());
}

TEST_F(ReviewCheckoutTest, WhileALiveRunReadsAnotherCommitNothingMoves) {
  auto first = prepare("main");
  ASSERT_TRUE(first) << first.error();
  const std::string later = commit_on("main", {{"src/app.txt", "later\n"}});

  GitCallRecorder recorder;
  // The live run reads the commit pinned first while main has moved on, so a re-pin would change
  // the files under that run.
  auto refused = prepare("main", first->commit);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "A review run is in progress on another commit; start this one when it has finished");
  EXPECT_EQ(checkout_head(), first->commit);
  EXPECT_FALSE(recorder.ran({"reset"}));
  EXPECT_FALSE(recorder.ran({"worktree"}));

  // Now the live run's commit is the very one to be pinned, so the checkout may move to it.
  auto same = prepare("main", later);
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(checkout_head(), later);
  // Neither the refusal nor the later success sends a keyed report.
  EXPECT_TRUE(reported_keys().empty());
}

TEST_F(ReviewCheckoutTest, GitInAFolderGivesItsOutputUntrimmedOrItsErrorTexts) {
  auto listed = run_git_in_dir(repo_, {"rev-parse", "HEAD"}, {});
  ASSERT_TRUE(listed) << listed.error();
  // rev gives the hash without its line end, so the newline is added back to match the raw output.
  EXPECT_EQ(*listed, rev("HEAD") + "\n");

  auto failed = run_git_in_dir(repo_, {"rev-parse", "--verify", "no-such-ref"}, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "git rev-parse failed: fatal: Needed a single revision");

  // A git that cannot be started is worded differently from one that ran and failed. The reset is
  // answered by the recorder and never reaches the repository.
  GitCallRecorder recorder(worktree::testing::fail_to_start({"reset"}));
  auto unstarted = run_git_in_dir(repo_, {"reset", "--hard"}, {});
  ASSERT_FALSE(unstarted);
  EXPECT_EQ(unstarted.error(), "Failed to run git reset: Resource temporarily unavailable (os error 11)");
}

}  // namespace
}  // namespace korvane::reviews
