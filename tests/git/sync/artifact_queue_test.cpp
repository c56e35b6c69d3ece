// Artifact commits: the queue's message and labels, and flushes on real git.
#include "git/sync/artifact_queue.h"

#include <gtest/gtest.h>

#include "base/codec/record.h"
#include "sync_fixture.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;

using testing::TwoBuildersTest;
namespace outcome = records::outcome;

// Queues changed project paths with a scope and a summary, then flushes the queue into one git
// commit and checks the commit, the sync log and the status. The first test looks at the queue and
// the message alone; the fixture's tests flush in a real repository. Enqueueing merges labels,
// summaries and paths, and a flush turns them into a subject line and a list of paths to commit.
// The fixture supplies the count of calls in flight and a wait function that records the retry
// delays instead of sleeping.
class ArtifactQueueTest : public TwoBuildersTest {
 protected:
  // Returns true when a commit landed. False covers several cases that the tests tell apart by the
  // queue, the log and the status: postponed, nothing to commit, or failed.
  bool flush(ArtifactCommitQueue& queue) {
    return flush_artifact_commits(queue, cycle(), calls_in_flight_.load(),
                                  [this](std::chrono::milliseconds wait) { waits_.push_back(wait.count()); });
  }
  // Stands for write tool calls still running; a value above zero makes the flush put its work
  // off.
  std::atomic<std::uint32_t> calls_in_flight_{0};
  // The retry delays in milliseconds, in the order the flush asked for them.
  std::vector<long> waits_;
};

// Five enqueue steps would give duplicates if the queue were a plain list: the summaries are
// trimmed and kept once in order of arrival, and the backlog path queued twice counts once, which
// leaves three paths.
TEST(ArtifactQueueMessage, LabelsAndSummariesMakeTheMessage) {
  ArtifactCommitQueue queue;
  enqueue_artifact_changes(queue, TaskScope{"t-1"}, "create", {".korvane/tasks/t-1"});
  EXPECT_EQ(queue.scope_labels, std::set<std::string>{"task t-1"});
  enqueue_artifact_changes(queue, TaskScope{"t-2"}, " update ", {".korvane/tasks/t-2"});
  enqueue_artifact_changes(queue, BacklogScope{}, "create", {".korvane/backlog"});
  // A summary of blanks adds no text, but the call still counts as a change to its path.
  enqueue_artifact_changes(queue, BacklogScope{}, "   ", {".korvane/backlog"});
  EXPECT_EQ(queue.summaries, (std::vector<std::string>{"create", "update"}));
  EXPECT_EQ(queue.paths.size(), 3u);
  ASSERT_TRUE(queue.first_enqueued_at && queue.last_enqueued_at);
  EXPECT_LE(*queue.first_enqueued_at, *queue.last_enqueued_at);

  // An empty summary must not leave a trailing blank after the label, as the second case shows.
  EXPECT_EQ(artifact_commit_message("task t-1", "create"), "chore(korvane): task t-1 create");
  EXPECT_EQ(artifact_commit_message("mixed", ""), "chore(korvane): mixed");
}

// The change scan queued the sessions folder before the same start added it
// to the ignore file: the batch commits the rest, not a `git add` refusal.
TEST_F(ArtifactQueueTest, APathIgnoredSinceItWasQueuedStaysOutOfTheBatch) {
  // The session file exists on disk when the batch is flushed, so it is the ignore rule written
  // below, not a missing path, that keeps it out.
  write(".korvane/sessions/me.json", "{}\n");
  write(".korvane/tasks/t-1/task.md", "# New task\n");
  ArtifactCommitQueue queue;
  enqueue_artifact_changes(queue, ScaffoldScope{}, "update", {".korvane/sessions"});
  enqueue_artifact_changes(queue, TaskScope{"t-1"}, "create", {".korvane/tasks/t-1"});
  write(".korvane/.gitignore", "sessions/\n");

  EXPECT_TRUE(flush(queue));
  // The empty format drops the commit header, so the output is the bare list of files and an exact
  // comparison also rules out extra ones.
  EXPECT_EQ(git({"show", "--name-only", "--format=", "HEAD"}), ".korvane/tasks/t-1/task.md");
  EXPECT_EQ(logged_kinds(), std::vector<std::string>{"committed"});
}

TEST_F(ArtifactQueueTest, AFlushCommitsExactlyTheQueuedFolder) {
  write(".korvane/tasks/t-1/task.md", "# New task\n");
  write(".korvane/tasks/t-2/task.md", "# Not queued\n");
  write("src/app.txt", "staged by the builder\n");
  // A change staged outside the queue. The flush must commit its own paths without sweeping the
  // rest of the index into the commit.
  git({"add", "src/app.txt"});
  ArtifactCommitQueue queue;
  enqueue_artifact_changes(queue, TaskScope{"t-1"}, "create", {".korvane/tasks/t-1"});
  // The status does not follow the queue by itself here; the count is published by this call, and
  // the flush brings it back to zero.
  update_queued_artifact_count(*status_, queue);
  EXPECT_EQ(status().queued_artifact_commits, 1u);

  EXPECT_TRUE(flush(queue));
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(subject(repo_), "chore(korvane): task t-1 create");
  EXPECT_EQ(git({"show", "--name-only", "--format=", "HEAD"}), ".korvane/tasks/t-1/task.md");
  EXPECT_EQ(git({"diff", "--cached", "--name-only"}), "src/app.txt") << "the builder's staged change stays staged";
  EXPECT_EQ(logged_kinds(), std::vector<std::string>{"committed"});
  const records::SyncStatus after = status();
  EXPECT_EQ(after.queued_artifact_commits, 0u);
  EXPECT_TRUE(after.last_check_at);
}

TEST_F(ArtifactQueueTest, TheCheckoutsOwnFilesNeverEnterACommit) {
  // No ignore file in the project folder, and the whole folder queued.
  write(".korvane/sync-log.json", "{\"entries\": []}");
  // These are files of this one checkout: the log, the port file and a temporary file left by a
  // write. Queuing the whole folder offers them all, and just the backlog note may come through.
  write(".korvane/.mcp-port", "4242");
  write(".korvane/tasks/t1/.state.json.0123456789abcdef.tmp", "{");
  write(".korvane/backlog/idea.md", "# Idea\n");
  ArtifactCommitQueue queue;
  enqueue_artifact_changes(queue, ScaffoldScope{}, "baseline", {".korvane"});
  EXPECT_TRUE(flush(queue)) << codec::to_compact(sync_log());
  EXPECT_EQ(git({"show", "--name-only", "--format=", "HEAD"}), ".korvane/backlog/idea.md");
}

TEST_F(ArtifactQueueTest, AWriteToolCallUnderWayPostponesTheFlush) {
  write(".korvane/tasks/t-1/task.md", "# New task\n");
  ArtifactCommitQueue queue;
  enqueue_artifact_changes(queue, TaskScope{"t-1"}, "create", {".korvane/tasks/t-1"});
  // Copied before the flush, because a postponed flush may move the queue's own time forward.
  const auto first = *queue.first_enqueued_at;
  calls_in_flight_ = 1;
  EXPECT_FALSE(flush(queue));
  EXPECT_FALSE(queue.empty());
  EXPECT_GE(*queue.first_enqueued_at, first) << "the wait starts again";
  calls_in_flight_ = 0;
  EXPECT_TRUE(flush(queue));
}

TEST_F(ArtifactQueueTest, NothingToCommitAndVanishedFoldersLeaveNoOutcome) {
  ArtifactCommitQueue queue;
  // t1 is committed and unchanged; t-gone was created and removed before the flush.
  enqueue_artifact_changes(queue, TaskScope{"t1"}, "update", {".korvane/tasks/t1"});
  enqueue_artifact_changes(queue, TaskScope{"t-gone"}, "create", {".korvane/tasks/t-gone"});
  // Remembered so that an empty flush can be shown to leave the branch where it was, not merely to
  // report false.
  const std::string tip = rev("HEAD");
  EXPECT_FALSE(flush(queue));
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(rev("HEAD"), tip);
  EXPECT_TRUE(sync_log().empty());

  // A vanished folder does not hold back the rest of its batch.
  write(".korvane/tasks/t1/state.json", "{\"changed\": true}\n");
  enqueue_artifact_changes(queue, TaskScope{"t1"}, "update", {".korvane/tasks/t1"});
  enqueue_artifact_changes(queue, TaskScope{"t-gone"}, "create", {".korvane/tasks/t-gone"});
  EXPECT_TRUE(flush(queue));
  // Two scopes give the label "mixed", and the two summaries are joined with a semicolon. The
  // vanished folder still contributes its label and summary, although it has no file in the
  // commit.
  EXPECT_EQ(subject(repo_), "chore(korvane): mixed update; create");
}

// Puts one obstacle at a time in the way of a commit and checks where the failure is reported: a
// refusing hook goes to last_sync, while failed signing and a held index lock go to save_blocked.
TEST_F(ArtifactQueueTest, CommitFailuresAreClassified) {
  struct Case {
    const char* name;
    // Sets up the obstacle just before the flush; its partner undo takes it away straight after.
    std::function<void()> arrange;
    std::function<void()> undo;
    std::string kind;
    std::string text;  // in the outcome's text
  };
  const fs::path hooks = repo_ / ".git" / "hooks";
  const std::vector<Case> cases = {
      {"a pre-commit hook",
       [&] {
         worktree::testing::write_text(
             hooks / "pre-commit",
             "#!/bin/sh\necho 'husky - pre-commit hook exited with code 1 (error)' >&2\nexit 1\n");
         fs::permissions(hooks / "pre-commit", fs::perms::owner_all);
       },
       [&] { fs::remove(hooks / "pre-commit"); }, "hookFailed", "pre-commit"},
      {"signing",
       [&] {
         // The program called false exits with an error, so git asks for a signature and cannot
         // get one, whatever keys the machine has.
         git({"config", "commit.gpgsign", "true"}), git({"config", "gpg.program", "false"});
       },
       [&] {
         // Turning signing off is enough: gpg.program is not consulted for commits that need no
         // signature.
         git({"config", "commit.gpgsign", "false"});
       },
       "saveBlocked", "gpg failed to sign the data"},
      {"another git's index.lock", [&] { worktree::testing::write_text(repo_ / ".git" / "index.lock", ""); },
       [&] { fs::remove(repo_ / ".git" / "index.lock"); }, "saveBlocked", "index.lock"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // New content on each pass (n is 1, 2, then 3) makes sure there is a difference to commit, so
    // the flush reaches the obstacle rather than ending with nothing to do.
    write(".korvane/tasks/t1/state.json", "{\"n\": " + std::to_string(++n) + "}\n");
    ArtifactCommitQueue queue;
    enqueue_artifact_changes(queue, TaskScope{"t1"}, "update", {".korvane/tasks/t1"});
    waits_.clear();
    c.arrange();
    EXPECT_FALSE(flush(queue)) << c.name;
    // Undone before the outcome is read, so the next case meets its own obstacle alone.
    c.undo();
    const records::SyncOutcome last = sync_log().back();
    // The kind's name is looked up by the variant's index, so the order of the names must match
    // the order of the outcome types.
    EXPECT_EQ(records::kSyncOutcomeKinds[last.index()], c.kind) << c.name;
    const records::SyncStatus after = status();
    if (c.kind == "saveBlocked") {
      ASSERT_TRUE(after.save_blocked) << c.name;
      EXPECT_NE(std::get<outcome::SaveBlocked>(*after.save_blocked).detail.find(c.text), std::string::npos) << c.name;
    } else {
      ASSERT_TRUE(after.last_sync) << c.name;
      EXPECT_EQ(std::get<outcome::HookFailed>(*after.last_sync).hook, c.text) << c.name;
    }
    if (std::string(c.name) == "another git's index.lock") {
      // The lock is tried again after each wait, with delays growing by 50 ms. They are recorded,
      // not slept, so these 300 ms cost the test nothing.
      EXPECT_EQ(waits_, (std::vector<long>{50, 100, 150}));
    }
  }
  // The next commit that lands clears the blocked save.
  ArtifactCommitQueue queue;
  // No new write is needed: none of the three cases committed, so state.json still holds n = 3 and
  // differs from HEAD.
  enqueue_artifact_changes(queue, TaskScope{"t1"}, "update", {".korvane/tasks/t1"});
  EXPECT_TRUE(flush(queue));
  EXPECT_FALSE(status().save_blocked);
}

}  // namespace
}  // namespace korvane::sync
