// delete_task and revert_task_to_backlog over real task folders, worktrees and branches.
#include "pipeline/stage_pipeline/closing/delete_task.h"
#include "commands/tasks/closing/revert_task.h"

#include "agents/pty/run_history_file.h"
#include "agents/session_ledger/session_ledger.h"
#include "commands/tasks/closing/closing_fixture.h"
#include "store/task_store/derived_status.h"
#include "support/file_size_limit.h"

namespace korvane::commands::tasks {
namespace {

using stage_pipeline::delete_task;
using stage_pipeline::remove_task_dir;

namespace fs = std::filesystem;

using closing::testing::ClosingTest;
using closing::testing::kTaskId;
using closing::testing::read_text;
using closing::testing::write_text;

// Adds nothing to the fixture; the tests that use it as their suite share ClosingTest's
// repository, app state and recorded emissions and telemetry.
class DeleteTask : public ClosingTest {};

TEST_F(DeleteTask, RemovesWorktreeBranchAndFolderAndTellsTheFrontEnd) {
  records::StateJson task = base_state("completed", "release");
  add_worktree(task);
  write_task(task);
  // What the task's agent printed, kept for its terminal, and its ledger row go with it;
  // another task's stay.
  for (const auto& [owner, session] : {std::pair{std::string(kTaskId), "its-agent"}, {"another-task", "other-agent"}}) {
    // Both rows carry the same session uuid, so the deletion has to tell them apart by owner. The
    // pty session id in the row is what ties a task to its kept output, which is stored under that
    // id and not under the task id.
    ASSERT_TRUE(session_ledger::append_ledger_row(repo_, {.claude_session_uuid = "00000000-0000-4000-8000-000000000000",
                                                          .owner_kind = "stage",
                                                          .owner_id = owner,
                                                          .stage = "release",
                                                          .spawned_at = "2026-01-01T00:00:00Z",
                                                          .pty_session_id = session}));
    ASSERT_TRUE(pty::write_kept_history(repo_, session, "printed", DiskFlush::skip));
  }

  // A line that does not read as a row is not the deletion's to judge.
  ASSERT_TRUE(append_line(session_ledger::session_ledger_path(repo_), "{\"claudeSessionUuid\":"));

  ASSERT_TRUE(delete_task(app_, *state_, kTaskId).has_value());
  // Kept output that no longer exists reads back as an empty string, whereas the other agent's
  // text is still there.
  EXPECT_EQ(pty::read_kept_history(repo_, "its-agent"), "");
  EXPECT_EQ(pty::read_kept_history(repo_, "other-agent"), "printed");
  // Its ledger rows go with its kept output; the other task's row and the unread line stay.
  const auto rows = session_ledger::load_session_ledger(repo_);
  ASSERT_TRUE(rows) << rows.error();
  // Two rows and one unreadable line were written. The task's row is gone and the unreadable line
  // is skipped on load, which leaves one.
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].owner_id, "another-task");
  EXPECT_TRUE(read_text(session_ledger::session_ledger_path(repo_)).ends_with("\n{\"claudeSessionUuid\":\n"));
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_FALSE(fs::exists(worktree_dir()));
  EXPECT_FALSE(branch_exists(branch()));
  const auto deleted = emitted("korvane:task-deleted");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0], nlohmann::json({{"taskId", kTaskId}}));
  EXPECT_EQ(telemetry_->of("task.deleted").size(), 1u);
}

TEST_F(DeleteTask, AGoneFolderFailsAfterTheBranchWasRemoved) {
  // Makes the branch without a task folder; git prints nothing on success. The branch is removed
  // before the folder is looked for, so the call fails and the branch is gone all the same.
  ASSERT_EQ(git({"branch", branch()}), "");
  auto deleted = delete_task(app_, *state_, kTaskId);
  ASSERT_FALSE(deleted.has_value());
  EXPECT_EQ(deleted.error(), "Task directory not found: " + std::string(kTaskId));
  EXPECT_FALSE(branch_exists(branch()));
  EXPECT_TRUE(emitted("korvane:task-deleted").empty());
}

TEST_F(DeleteTask, ALinkInPlaceOfTheFolderIsNotFollowed) {
  const fs::path outside = root_ / "outside";
  write_text(outside / "keep.txt", "keep");
  fs::create_directories(folder().parent_path());
  // The link sits exactly where the task's folder would be and leads to a real directory, so a
  // removal that followed it would delete keep.txt.
  fs::create_directory_symlink(outside, folder());
  auto removed = remove_task_dir(folder());
  ASSERT_FALSE(removed.has_value());
  // A link counts as no folder at all. remove_task_dir gets just a path, so the id in the message
  // comes from its last component.
  EXPECT_EQ(removed.error(), "Task directory not found: " + std::string(kTaskId));
  EXPECT_EQ(read_text(outside / "keep.txt"), "keep");
}

TEST_F(DeleteTask, ATasksFolderThatIsALinkDeletesNothingBehindIt) {
  const fs::path victim = root_ / "victim";
  write_text(victim / std::string(kTaskId) / "keep.txt", "keep");
  // The link can be created only once nothing stands at that path. Here the parent folder is the
  // link, and the task's path below it resolves to a real directory, so checking the last
  // component alone would not notice.
  fs::remove_all(repo_ / ".korvane/tasks");
  fs::create_directory_symlink(victim, repo_ / ".korvane/tasks");
  auto deleted = delete_task(app_, *state_, kTaskId);
  ASSERT_FALSE(deleted.has_value());
  // Refused with the link named, unlike the "not found" answer for a link in place of the task's
  // own folder.
  EXPECT_EQ(deleted.error(), "Refused task " + std::string(kTaskId) + ": " + (repo_ / ".korvane/tasks").string() +
                                 " is a symbolic link");
  EXPECT_EQ(read_text(victim / std::string(kTaskId) / "keep.txt"), "keep");
}

// Shares the plain fixture. A revert, unlike a delete, keeps the task folder, so these tests read
// the outcome back from state.json and task.md.
class RevertTask : public ClosingTest {};

TEST_F(RevertTask, CancelsRewritesTheDocumentAndKeepsTheBranchWhenAsked) {
  records::StateJson task = base_state("active", "implementation");
  add_worktree(task);
  write_task(task);

  ASSERT_TRUE(revert_task_to_backlog(app_, *state_, kTaskId, false).has_value());
  const records::StateJson after = state();
  EXPECT_EQ(after.status, "cancelled");
  EXPECT_TRUE(after.cancelled_at);
  // The revert is recorded before the worktree is removed, so the state already says cancelled
  // when the cleanup starts.
  EXPECT_EQ(event_types(), (std::vector<std::string>{"task_reverted_to_backlog", "worktree_removed"}));
  const nlohmann::json reverted = last_event("task_reverted_to_backlog");
  EXPECT_EQ(reverted["previous_status"], "active");
  EXPECT_TRUE(reverted["actor"].is_null());
  EXPECT_EQ(last_event("worktree_removed")["reason"], "task_reverted");
  EXPECT_FALSE(fs::exists(worktree_dir()));
  EXPECT_TRUE(branch_exists(branch()));
  EXPECT_NE(read_text(folder() / "task.md").find("status: cancelled"), std::string::npos);
  // The id follows from the title: "Fix the login" becomes fix-the-login, set between the prefix
  // bli- and the number 1.
  EXPECT_EQ(after.reverted_backlog_item_id, "bli-fix-the-login-1");
  EXPECT_NE(read_text(repo_ / ".korvane/backlog/bli-fix-the-login-1.md").find("title: Fix the login"),
            std::string::npos);
  // A plain cancel ends in the same status, so the events have to tell the two apart. Comparing
  // with an engaged optional makes both "unknown" and false fail.
  EXPECT_EQ(task_store::was_reverted_to_backlog(after.events, after.status), std::optional<bool>(true));
  // One emission whose payload is JSON null: the braces build a vector of one element, not an
  // empty one.
  EXPECT_EQ(emitted("korvane:backlog-changed"), std::vector<nlohmann::json>{nullptr});
  const auto tracked = telemetry_->of("task.reverted_to_backlog");
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0], nlohmann::json({{"task_id", kTaskId}, {"delete_branch", false}}));
}

TEST_F(RevertTask, ABacklogItemThatCannotBeMadeOnlyWarns) {
  write_task(base_state("active", "scope"));
  // A regular file at that path keeps the backlog folder from being created, so writing the item
  // fails while the cancel itself goes through.
  write_text(repo_ / ".korvane/backlog", "a file where the folder belongs");
  ASSERT_TRUE(revert_task_to_backlog(app_, *state_, kTaskId, false).has_value());
  const records::StateJson after = state();
  EXPECT_EQ(after.status, "cancelled");
  EXPECT_FALSE(after.reverted_backlog_item_id);
  EXPECT_EQ(task_store::was_reverted_to_backlog(after.events, after.status), std::optional<bool>(true));
  EXPECT_EQ(emitted("korvane:backlog-changed").size(), 1u);
}

TEST_F(RevertTask, DeletesTheBranchWhenAsked) {
  // Paused is the second status that may be reverted; the other tests that succeed start from
  // active.
  records::StateJson task = base_state("paused", "review");
  add_worktree(task);
  write_task(task);
  ASSERT_TRUE(revert_task_to_backlog(app_, *state_, kTaskId, true).has_value());
  EXPECT_FALSE(branch_exists(branch()));
}

TEST_F(RevertTask, OnlyActiveOrPausedTasksAreReverted) {
  for (std::string status : {"awaiting_merge", "completed", "cancelled", "archived"}) {
    SCOPED_TRACE(status);
    write_task(base_state(status, "release"), false);
    const std::string before = read_text(folder() / "state.json");
    auto reverted = revert_task_to_backlog(app_, *state_, kTaskId, true);
    ASSERT_FALSE(reverted.has_value());
    EXPECT_EQ(reverted.error(),
              "Cannot revert task: status is '" + status + "' (only active or paused tasks can be reverted)");
    EXPECT_EQ(read_text(folder() / "state.json"), before);
  }
}

TEST_F(RevertTask, AFailedDocumentRewriteKeepsTheStateAndSkipsTheRest) {
  records::StateJson task = base_state("active", "implementation");
  add_worktree(task);
  write_task(task);
  // A document far longer than state.json, and files limited to a size between the two:
  // the state is written, the document rewrite fails.
  write_text(folder() / "task.md", document(kTaskId, "active", "implementation") + std::string(64 * 1024, 'x') + "\n");
  // Calling the lambda at once confines the limit to the revert; it is lifted before the checks
  // and the rest of the test run.
  const auto reverted = [&] {
    const support::FileSizeLimit between(32 * 1024);
    return revert_task_to_backlog(app_, *state_, kTaskId, true);
  }();
  ASSERT_FALSE(reverted.has_value());
  EXPECT_TRUE(reverted.error().starts_with("Failed to write task.md: ")) << reverted.error();
  // The state is written first and is not rolled back when the document fails. The worktree and
  // the backlog notice come later and are skipped, even though the branch deletion was asked for.
  EXPECT_EQ(state().status, "cancelled");
  EXPECT_TRUE(fs::is_directory(worktree_dir()));
  EXPECT_TRUE(emitted("korvane:backlog-changed").empty());
}

}  // namespace
}  // namespace korvane::commands::tasks
