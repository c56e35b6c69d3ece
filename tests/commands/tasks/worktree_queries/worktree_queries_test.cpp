// Worktree queries of a task on a real repository: the diff with and without the working
// tree, the cap, expanding files (and the paths that must never be read), staleness, and
// sync now recorded in state.json.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/tasks/worktree_queries/diff_stats.h"
#include "commands/tasks/worktree_queries/file_lines.h"
#include "commands/tasks/worktree_queries/task_diff.h"
#include "commands/tasks/worktree_queries/worktree_query_commands.h"
#include "pipeline/stage_pipeline/approval/worktree_staleness.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "store/task_store/state_file.h"
#include "git/worktree/git_fixture.h"

namespace korvane::commands {
namespace {

using stage_pipeline::rev_list_count;
using stage_pipeline::sync_task_worktree;
using stage_pipeline::worktree_staleness;
using stage_pipeline::WorktreeStaleness;

using namespace worktree::testing;

// Sets up a real repository with a worktree for task t1 on branch feature/t1, and compares the
// answers of the worktree queries with changes made through git and the file system. Most tests
// pass a state record from memory straight to the query functions. The SyncNow tests build on the
// same worktree but save the record to state.json and go through the command dispatcher. Changes
// made with put stay uncommitted until commit_in_worktree runs, and that difference is what the
// working-tree flag selects.
class WorktreeQueries : public GitRepoTest {
 protected:
  void SetUp() override {
    // The base fixture has to run first, as the worktree below is added to the repository it
    // prepares.
    GitRepoTest::SetUp();
    worktree_ = repo_ / ".korvane-worktrees" / "t1";
    git({"worktree", "add", "-q", "-b", "feature/t1", worktree_.string(), "main"});
    state_.id = "t1";
    state_.stage = "implementation";
    state_.worktree_path = worktree_.string();
    state_.worktree_base_branch = "main";
  }
  void put(const std::string& relative, const std::string& content) { write_text(worktree_ / relative, content); }
  // Stages everything in the worktree, untracked files and the .korvane folder included, so a test
  // must put its uncommitted files there after this call.
  void commit_in_worktree(const std::string& message) {
    git(worktree_, {"add", "-A"});
    git(worktree_, {"commit", "-q", "-m", message});
  }

  fs::path worktree_;
  records::StateJson state_;
};

TEST_F(WorktreeQueries, CommittedDiffLeavesOutWorkingTreeAndProjectFolder) {
  put("src/app.txt", "one\nTWO\nthree\n");
  // This file is committed with the edit, so git itself would show it; both diffs have to leave it
  // out.
  put(".korvane/notes.md", "private\n");
  commit_in_worktree("edit");
  // From here on nothing is committed: the calls with false must not show these two files, and the
  // one with true must.
  put("README.md", "uncommitted\n");
  put("new file ü.txt", "fresh\n");

  auto committed = compute_task_diff(repo_, "t1", state_, false, {});
  EXPECT_EQ(committed.base_branch, "main");
  EXPECT_NE(committed.diff_text.find("+TWO"), std::string::npos);
  EXPECT_EQ(committed.diff_text.find("uncommitted"), std::string::npos);
  EXPECT_EQ(committed.diff_text.find("fresh"), std::string::npos);
  EXPECT_EQ(committed.diff_text.find(".korvane"), std::string::npos);
  EXPECT_FALSE(committed.truncated);

  auto working = compute_task_diff(repo_, "t1", state_, true, {});
  EXPECT_NE(working.diff_text.find("+TWO"), std::string::npos);
  EXPECT_NE(working.diff_text.find("+uncommitted"), std::string::npos);
  // Untracked files with non-ASCII names come as additions against /dev/null.
  EXPECT_NE(working.diff_text.find("+++ b/new file ü.txt"), std::string::npos) << working.diff_text;
  EXPECT_EQ(working.diff_text.find(".korvane"), std::string::npos);
}

TEST_F(WorktreeQueries, NoWorktreeOrAHostileBaseGivesAnEmptyDiff) {
  records::StateJson scope_task;
  scope_task.id = "t1";
  // With neither a worktree nor a base in the record, the answer is an empty diff and not an
  // error, and the base name is empty too.
  EXPECT_EQ(compute_task_diff(repo_, "t1", scope_task, true, {}), (TaskDiff{"", "", false}));
  EXPECT_EQ(worktree_staleness(repo_, "t1", scope_task, {}), (WorktreeStaleness{0, 0, std::nullopt, ""}));

  const fs::path written = root_ / "written-by-git";
  // A base that begins with "--output=" would be read by git diff as an option that writes a file.
  // The queries must give an empty result, and the check at the end shows that no such file was
  // created.
  state_.worktree_base_branch = "--output=" + written.string();
  auto diff = compute_task_diff(repo_, "t1", state_, false, {});
  EXPECT_TRUE(diff.diff_text.empty());
  EXPECT_EQ(worktree_staleness(repo_, "t1", state_, {}).commits_behind, 0u);
  EXPECT_FALSE(fs::exists(written));
}

TEST_F(WorktreeQueries, TheStoredPathIsNeverWhereTheQueriesLook) {
  // A task without a worktree of its own whose state names the main checkout.
  write("src/app.txt", "the builder's uncommitted edit\n");
  records::StateJson other = state_;
  other.id = "t2";
  // The record points at the main checkout, which has an uncommitted edit. The folder is looked up
  // by task ID, and t2 has none, so that edit must not appear. The base name still comes from the
  // record.
  other.worktree_path = repo_.string();
  EXPECT_EQ(compute_task_diff(repo_, "t2", other, true, {}), (TaskDiff{"main", "", false}));
  EXPECT_EQ(read_task_file_lines(repo_, "t2", other, "src/app.txt", true, {}).error(), "Worktree path not found");
  EXPECT_EQ(worktree_staleness(repo_, "t2", other, {}), (WorktreeStaleness{0, 0, std::nullopt, "main"}));

  // The task's own worktree, once it is on another branch, is refused.
  git(worktree_, {"checkout", "-q", "-b", "elsewhere"});
  // The two queries report the same condition differently: reading lines returns the reason, while
  // the diff below comes back empty.
  EXPECT_EQ(read_task_file_lines(repo_, "t1", state_, "src/app.txt", true, {}).error(),
            "Worktree of task t1 refused: HEAD is refs/heads/elsewhere, not refs/heads/feature/t1");
  EXPECT_EQ(compute_task_diff(repo_, "t1", state_, true, {}), (TaskDiff{"main", "", false}));
}

TEST_F(WorktreeQueries, CapKeepsWholeFileSections) {
  // Each section is 620 bytes: a 19-byte header line, 600 letters and a newline. The limit of 1000
  // falls inside the second one, so that section is dropped whole.
  const std::string section_a = "diff --git a/a b/a\n" + std::string(600, 'a') + "\n";
  const std::string section_b = "diff --git a/b b/b\n" + std::string(600, 'b') + "\n";
  std::string text = section_a + section_b;
  EXPECT_TRUE(cap_diff_text(text, 1000));
  // One byte shorter than the section, because the newline before the dropped part goes as well.
  EXPECT_EQ(text, section_a.substr(0, section_a.size() - 1));

  // One section longer than the limit is cut on a character boundary.
  std::string single = "diff --git a/x b/x\n" + std::string(10, 'x') + "ééé";
  // The text has 35 bytes: 19 of header, 10 letters and three two-byte characters. A limit of 32
  // would keep the first byte of the second "é", so the cut moves back to 31.
  const std::size_t limit = single.size() - 3;  // inside the second "é"
  EXPECT_TRUE(cap_diff_text(single, limit));
  EXPECT_EQ(single.size(), limit - 1);

  std::string small = "diff --git a/x b/x\n";
  // False means nothing was cut.
  EXPECT_FALSE(cap_diff_text(small, 1000));
}

TEST_F(WorktreeQueries, FileLinesRefuseEveryPathOutsideTheWorktree) {
  put("secret-outside.txt", "");
  write_text(root_ / "outside.txt", "outside\n");
  // The name looks harmless and lies inside the worktree; the refusal depends on following the
  // link to where it ends.
  fs::create_symlink(root_ / "outside.txt", worktree_ / "planted");
  // The table also fixes how the checks behave. Two dots are refused anywhere in the text, even in
  // "a..b", and before the project folder is considered. A leading "./" does not hide .korvane. A
  // path that leads to a folder is reported as a file not found.
  const std::pair<std::string, std::string> refusals[] = {
      {"", "Path must not be empty"},
      {"../outside.txt", "Invalid path: directory traversal not allowed"},
      {"a..b", "Invalid path: directory traversal not allowed"},
      {(root_ / "outside.txt").string(), "Invalid path: absolute paths not allowed"},
      {".korvane/config.yaml", "Path not available for expansion"},
      {"./.korvane/config.yaml", "Path not available for expansion"},
      {"src/./../.korvane", "Invalid path: directory traversal not allowed"},
      {"src//.//", "File not found: src//.//"},
      {"planted", "Invalid path: outside the worktree"},
      {"missing.txt", "File not found: missing.txt"},
  };
  for (const auto& [path, message] : refusals) {
    auto lines = read_task_file_lines(repo_, "t1", state_, path, true, {});
    ASSERT_FALSE(lines) << path;
    EXPECT_EQ(lines.error(), message) << path;
  }
  // Paths another system reads as a drive or its root, in the working copy and at HEAD alike.
  for (const std::string path : {"C:/x.txt", "c:x.txt", "\\x.txt"}) {
    // Both modes are tried because a read at HEAD takes its content from git and not from the
    // folder, so the check on the path itself has to cover both.
    for (const bool working_tree : {true, false}) {
      auto lines = read_task_file_lines(repo_, "t1", state_, path, working_tree, {});
      ASSERT_FALSE(lines) << path;
      EXPECT_EQ(lines.error(), "Invalid path: directory traversal not allowed") << path;
    }
  }
  // With the flag off the file is looked for in the commit, and the message says so.
  auto committed = read_task_file_lines(repo_, "t1", state_, "missing.txt", false, {});
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.error(), "File not found at HEAD: missing.txt");

  records::StateJson no_worktree = state_;
  no_worktree.worktree_path.reset();
  EXPECT_EQ(read_task_file_lines(repo_, "t1", no_worktree, "src/app.txt", true, {}).error(), "Task has no worktree");
  // The ID changes to t2 along with the path: t1 still has a worktree on disk, which would be
  // found in spite of the wrong path in the record.
  no_worktree.worktree_path = (root_ / "gone").string();
  EXPECT_EQ(read_task_file_lines(repo_, "t2", no_worktree, "src/app.txt", true, {}).error(), "Worktree path not found");
}

TEST_F(WorktreeQueries, FileLinesSizeBinaryAndLineEnds) {
  // The limit itself is still allowed; one byte more is refused.
  put("exact.txt", std::string(kExpandedFileLimit, 'x'));
  put("over.txt", std::string(kExpandedFileLimit + 1, 'x'));
  // The length is given because a string built from the literal alone would end at the zero byte.
  // Four letters, the zero and four more letters make 9.
  put("nul.bin", std::string("text\0more", 9));
  // The byte E9 followed by a newline is not valid UTF-8, so the file counts as binary although it
  // has no zero byte.
  put("latin1.txt", "caf\xe9\n");
  put("crlf.txt", "one\r\ntwo\r\n\r\n");
  EXPECT_TRUE(read_task_file_lines(repo_, "t1", state_, "exact.txt", true, {}));
  EXPECT_EQ(read_task_file_lines(repo_, "t1", state_, "over.txt", true, {}).error(),
            "File too large to expand (exceeds 2 MB limit)");
  EXPECT_EQ(read_task_file_lines(repo_, "t1", state_, "nul.bin", true, {}).error(), "Binary file — cannot expand");
  EXPECT_EQ(read_task_file_lines(repo_, "t1", state_, "latin1.txt", true, {}).error(), "Binary file — cannot expand");
  auto crlf = read_task_file_lines(repo_, "t1", state_, "crlf.txt", true, {});
  ASSERT_TRUE(crlf);
  // Lines are split at the newline alone and keep their carriage return. The final newline ends
  // the last line and does not add an empty one after it.
  EXPECT_EQ(crlf->lines, (std::vector<std::string>{"one\r", "two\r", "\r"}));
  put("src/app.txt", "changed\n");
  // The edit above is not committed, so reading at HEAD still gives the three original lines.
  auto head = read_task_file_lines(repo_, "t1", state_, "src/app.txt", false, {});
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(head->lines, (std::vector<std::string>{"one", "two", "three"}));
  // Empty content has no lines, not one empty line.
  EXPECT_TRUE(split_file_lines("").empty());
}

TEST_F(WorktreeQueries, StalenessCountsBothWays) {
  // Two commits on main after the worktree branched off, then one in the worktree: 2 behind and 1
  // ahead.
  commit_on("main", {{"base.txt", "b\n"}});
  commit_on("main", {{"base2.txt", "b\n"}});
  put("mine.txt", "m\n");
  commit_in_worktree("mine");
  state_.worktree_last_synced_at = "2026-01-01T00:00:00Z";
  EXPECT_EQ(worktree_staleness(repo_, "t1", state_, {}), (WorktreeStaleness{2, 1, "2026-01-01T00:00:00Z", "main"}));
  // An unset sync time is written as null and not left out, so the key is present in the JSON
  // either way.
  EXPECT_EQ(codec::to_compact(WorktreeStaleness{}),
            R"({"commitsBehind":0,"commitsAhead":0,"lastSyncedAt":null,"baseBranch":""})");
}

TEST_F(WorktreeQueries, DiffStatsCountWhatTheWorktreeChanged) {
  put("src/app.txt", "one\nTWO\nthree\nfour\n");
  put("added.txt", "a\n");
  commit_in_worktree("edit");
  commit_on("main", {{"base-only.txt", "b\n"}});  // the base's own changes never count
  // Replacing "two" with "TWO" adds one line and removes one, "four" adds a second and added.txt a
  // third: 2 files, 3 added, 1 removed.
  EXPECT_EQ(active_task_diff_stats(repo_, "t1", state_, {}), (DiffStats{2, 3, 1}));
  EXPECT_EQ(codec::to_compact(DiffStats{2, 3, 1}), R"({"filesChanged":2,"linesAdded":3,"linesRemoved":1})");

  records::StateJson no_worktree = state_;
  no_worktree.worktree_path.reset();
  EXPECT_EQ(active_task_diff_stats(repo_, "t1", no_worktree, {}), DiffStats{});
  records::StateJson hostile = state_;
  hostile.worktree_base_branch = "--output=/tmp/x";
  // An unusable base gives zero counts, the same answer as for a task without a worktree.
  EXPECT_EQ(active_task_diff_stats(repo_, "t1", hostile, {}), DiffStats{});
}

TEST(ShortstatParsing, EachPartByItsWord) {
  // Each number is assigned by the word after it, so a missing part stays 0 and singular and
  // plural both work. With " 1 file changed, 4 deletions(-)" the 4 goes to the removed lines
  // although it comes second. Text without a number, or a number too large for the count, also
  // gives 0.
  const std::pair<const char*, DiffStats> cases[] = {
      {" 3 files changed, 10 insertions(+), 2 deletions(-)\n", {3, 10, 2}},
      {" 1 file changed, 1 insertion(+)", {1, 1, 0}},
      {" 1 file changed, 4 deletions(-)", {1, 0, 4}},
      {"", {0, 0, 0}},
      {"garbage, x files", {0, 0, 0}},
      {" 99999999999 files changed", {0, 0, 0}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_shortstat(text), expected) << text;
}

class SyncNow : public WorktreeQueries {
 protected:
  void SetUp() override {
    WorktreeQueries::SetUp();
    folder_ = repo_ / ".korvane" / "tasks" / "t1";
    state_.status = "active";
    state_.created_at = state_.updated_at = "2026-01-01T00:00:00Z";
    // The commands load the task from its folder, so a test that changes state_ later has to write
    // it again before the change counts.
    ASSERT_TRUE(task_store::write_state_json(folder_, state_));
    app_state_ = state::AppState::create();
    ASSERT_TRUE(app_state_->set_repo_path(repo_));
    shell_ = std::make_shared<platform::HeadlessShell>(app_state_);
  }
  // Returns the success flag with the parsed answer, which is the error text when the flag is
  // false. A command the dispatcher does not know is reported as a test failure here.
  std::pair<bool, nlohmann::json> call(const std::string& command, const nlohmann::json& args) {
    auto answer = support::call_command(dispatch_worktree_query_command, shell_, command, args.dump());
    EXPECT_TRUE(answer.handled) << command;
    return {answer.ok, answer.value()};
  }
  fs::path folder_;
  std::shared_ptr<state::AppState> app_state_;
  std::shared_ptr<platform::HeadlessShell> shell_;
};

TEST_F(SyncNow, MergesTheBaseAndRecordsIt) {
  make_origin();
  commit_on("main", {{"base.txt", "b\n"}});
  // The new commit is pushed so that main and its copy at the origin agree when the sync runs.
  git({"push", "-q", "origin", "main"});
  auto [ok, reply] = call("sync_worktree_now", {{"id", "t1"}});
  ASSERT_TRUE(ok) << reply;
  EXPECT_EQ(reply["kind"], "synced");
  // Only the base.txt commit was made after the worktree branched off, hence one merged commit.
  EXPECT_EQ(reply["mergedCommits"], 1);
  EXPECT_TRUE(fs::exists(worktree_ / "base.txt"));
  // The file is read again because the command works on its own copy of the record; state_ in this
  // test does not change.
  auto stored = task_store::read_state_json(folder_);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->worktree_last_synced_at);
  EXPECT_FALSE(shell_->emits().empty());

  // Nothing has happened on main since the first call, so the repeat has nothing to merge and says
  // so as a success of another kind.
  auto [again_ok, again] = call("sync_worktree_now", {{"id", "t1"}});
  ASSERT_TRUE(again_ok);
  EXPECT_EQ(again["kind"], "alreadyUpToDate");
  EXPECT_EQ(again["baseBranch"], "main");
}

TEST_F(SyncNow, RepositoryInformation) {
  commit_on("main", {{"x.txt", "x\n"}});
  git({"branch", "develop"});
  put("w.txt", "w\n");
  commit_in_worktree("w");
  auto [ok, branches] = call("list_repo_branches", nlohmann::json::object());
  ASSERT_TRUE(ok) << branches;
  // The branch order is part of the check: main comes ahead of develop, so the list is not simply
  // alphabetical. The task's own branch is listed too.
  EXPECT_EQ(branches, (nlohmann::json{"main", "develop", "feature/t1"}));
  EXPECT_EQ(call("get_repo_head_branch", nlohmann::json::object()), std::make_pair(true, nlohmann::json("main")));
  auto [stats_ok, stats] = call("get_active_task_diff_stats", {{"id", "t1"}});
  ASSERT_TRUE(stats_ok) << stats;
  EXPECT_EQ(stats, (nlohmann::json{{"filesChanged", 1}, {"linesAdded", 1}, {"linesRemoved", 0}}));
  EXPECT_EQ(call("get_active_task_diff_stats", {{"id", "nope"}}).second, "Task directory not found: nope");

  git({"checkout", "-q", "--detach", "HEAD"});
  // A detached HEAD is on no branch; the command succeeds with null and does not report an error.
  EXPECT_EQ(call("get_repo_head_branch", nlohmann::json::object()), std::make_pair(true, nlohmann::json(nullptr)));
  auto no_project = state::AppState::create();
  auto bare_shell = std::make_shared<platform::HeadlessShell>(no_project);
  auto refused = support::call_command(dispatch_worktree_query_command, bare_shell, "list_repo_branches", "{}");
  EXPECT_EQ(refused.value(), "No repository path set. Open a repository first.");
}

TEST_F(SyncNow, AMissingOrNullWorkingTreeFlagShowsOnlyWhatIsCommitted) {
  put("notes.txt", "committed\n");
  commit_in_worktree("notes");
  put("notes.txt", "uncommitted\n");
  // The string "missing" is a marker for leaving the key out of the arguments; the other two
  // values are sent as they are.
  for (const nlohmann::json& flag : {nlohmann::json("missing"), nlohmann::json(nullptr), nlohmann::json(false)}) {
    nlohmann::json diff_args = {{"id", "t1"}};
    nlohmann::json lines_args = {{"id", "t1"}, {"path", "notes.txt"}};
    if (flag != "missing") diff_args["includeWorkingTree"] = lines_args["includeWorkingTree"] = flag;
    auto [diff_ok, diff] = call("get_task_diff", diff_args);
    ASSERT_TRUE(diff_ok) << flag << ": " << diff;
    EXPECT_NE(diff["diffText"].get<std::string>().find("+committed"), std::string::npos) << flag;
    EXPECT_EQ(diff["diffText"].get<std::string>().find("uncommitted"), std::string::npos) << flag;
    auto [lines_ok, lines] = call("get_task_file_lines", lines_args);
    ASSERT_TRUE(lines_ok) << flag << ": " << lines;
    EXPECT_NE(lines.dump().find("committed"), std::string::npos) << lines;
    // Needed beside the check above it, because "uncommitted" contains "committed" and would
    // satisfy that search as well.
    EXPECT_EQ(lines.dump().find("uncommitted"), std::string::npos) << flag << ": " << lines;
  }
  auto [working_ok, working] = call("get_task_diff", {{"id", "t1"}, {"includeWorkingTree", true}});
  ASSERT_TRUE(working_ok);
  EXPECT_NE(working["diffText"].get<std::string>().find("+uncommitted"), std::string::npos);
}

TEST_F(SyncNow, RefusalsAndLookups) {
  EXPECT_EQ(call("sync_worktree_now", {{"id", "nope"}}).second, "Task directory not found: nope");
  EXPECT_EQ(call("get_worktree_staleness", {{"id", "Bad"}}).second, "Invalid task ID: Bad");
  state_.worktree_path.reset();
  // The cleared path has to reach the disk before the next calls, which read the record from
  // there.
  ASSERT_TRUE(task_store::write_state_json(folder_, state_));
  EXPECT_EQ(call("sync_worktree_now", {{"id", "t1"}}).second, "Task does not use a worktree");
  auto [ok, diff] = call("get_task_diff", {{"id", "t1"}, {"includeWorkingTree", true}});
  ASSERT_TRUE(ok);
  // Unlike the sync, the diff is not refused for a task without a worktree: it succeeds with empty
  // text and still names the base from the record.
  EXPECT_EQ(diff, (nlohmann::json{{"baseBranch", "main"}, {"diffText", ""}, {"truncated", false}}));
}

}  // namespace
}  // namespace korvane::commands
