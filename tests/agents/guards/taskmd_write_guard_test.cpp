// Task record write guard through the real executable.
#include "agents/guards/taskmd_write_guard.h"

#include <gtest/gtest.h>

#include "agents/guards/guard_fixture.h"

namespace korvane::guards {
namespace {

namespace fs = std::filesystem;
using testing::GuardRun;

class TaskmdWriteGuard : public testing::GuardTest {
 protected:
  void SetUp() override {
    GuardTest::SetUp();
    task_dir_ = make_dir("work/.korvane/tasks/t1");
    make_file("work/.korvane/tasks/t1/task.md");
    make_file("work/.korvane/tasks/t1/state.json");
    make_file("work/.korvane/tasks/t2/task.md");
    make_dir("work/.korvane/tasks/t1/attachments");
    make_link("work/view", root_ + "/work/.korvane/tasks");
  }

  GuardRun call(const std::string& tool, const std::string& path, const std::string& task_dir = "") const {
    return run({"__taskmd-write-guard", "--task-dir", task_dir.empty() ? task_dir_ : task_dir, "--task-id", "t1"},
               tool_request(tool, "file_path", path));
  }

  enum Verdict { allowed, document, state };
  struct Case {
    std::string tool, path;
    Verdict verdict;
  };

  // Each call answered as its case says: nothing, or the refusal naming the path as given.
  void expect_verdicts(const std::vector<Case>& cases) const {
    for (const auto& c : cases) {
      GuardRun run = call(c.tool, c.path);
      if (c.verdict == allowed) {
        EXPECT_TRUE(run.exited_zero());
        EXPECT_EQ(run.out, "") << c.path;
      } else {
        EXPECT_EQ(denial_reason(run),
                  c.verdict == document ? taskmd_document_message(c.path) : taskmd_state_message(c.path))
            << c.path;
      }
    }
  }

  std::string task_dir_;
};

TEST_F(TaskmdWriteGuard, RefusesTheTwoRecordFiles) {
  const std::string t = task_dir_;
  const std::vector<Case> cases = {
      {"Edit", t + "/task.md", document},
      {"Write", t + "/state.json", state},
      {"MultiEdit", root_ + "/work/view/t1/task.md", document},  // through a link
      {"Write", t + "/attachments/../state.json", state},
      {"Write", t + "/notes.md", allowed},
      {"Write", t + "/attachments/a.png", allowed},
      {"Write", t + "/attachments/task.md", allowed},  // only directly in the folder
      {"Write", root_ + "/work/.korvane/tasks/t2/task.md", allowed},
      {"Write", t, allowed},
      {"Write", t + "/TASK.MD", allowed},  // another name on this file system
      {"Write", t + "/State.json", allowed},
      {"Read", t + "/task.md", allowed},
  };
  expect_verdicts(cases);
  EXPECT_EQ(logged_entries(log_path("korvane-taskmd-guard", "t1")),
            (std::vector<std::string>{"blocked\t" + t + "/task.md", "blocked\t" + t + "/state.json",
                                      "blocked\t" + root_ + "/work/view/t1/task.md",
                                      "blocked\t" + t + "/attachments/../state.json"}));
}

// The agent CLI normalises "missing/.." (or creates the folder), so such a path is the
// record file; so is a hard link of it, wherever it lies and whatever its name.
TEST_F(TaskmdWriteGuard, MissingFoldersAndHardLinksReachTheRecordFiles) {
  const std::string t = task_dir_;
  const std::string hard_state = root_ + "/work/notes/hard-state.json";
  const std::string hard_document = t + "/attachments/copy.md";
  fs::create_directories(root_ + "/work/notes");
  fs::create_hard_link(t + "/state.json", hard_state);
  fs::create_hard_link(t + "/task.md", hard_document);
  make_file("work/notes/plain.json");
  const std::vector<Case> cases = {
      {"Write", t + "/nope/../task.md", document},
      {"Edit", t + "/x/../state.json", state},
      {"MultiEdit", t + "/a/b/../../task.md", document},
      {"Write", t + "/attachments/nope/../../state.json", state},
      {"Write", root_ + "/work/view/t1/nope/../task.md", document},  // a link, then a missing name
      {"Edit", hard_state, state},
      {"Write", hard_document, document},
      {"Write", t + "/nope/../notes.md", allowed},
      {"Write", t + "/nope/task.md", allowed},  // in a subfolder to be made
      {"Write", root_ + "/work/notes/plain.json", allowed},
      {"Write", root_ + "/work/notes/new.json", allowed},
  };
  expect_verdicts(cases);
}

TEST_F(TaskmdWriteGuard, CreatingTaskMdNeedsTheFolderToExist) {
  const std::string t3 = make_dir("work/.korvane/tasks/t3");
  EXPECT_EQ(denial_reason(call("Write", t3 + "/task.md", t3)), taskmd_document_message(t3 + "/task.md"));

  const std::string missing = root_ + "/work/.korvane/tasks/t4";
  GuardRun run = call("Write", missing + "/task.md", missing);
  EXPECT_TRUE(run.exited_zero());
  EXPECT_EQ(run.out, "");
}

// A session in the task's worktree: the record folder is reached through the
// worktree's .korvane link and stands in the main checkout too.
class TaskmdWriteGuardInAWorktree : public testing::GuardTest {
 protected:
  void SetUp() override {
    GuardTest::SetUp();
    main_dir_ = make_dir("repo/.korvane/tasks/t1");
    make_file("repo/.korvane/tasks/t1/task.md");
    make_file("repo/.korvane/tasks/t1/state.json");
    worktree_ = make_dir("repo/.korvane-worktrees/t1");
    make_file("repo/.korvane-worktrees/t1/src/app.c");
    make_link("repo/.korvane-worktrees/t1/.korvane", root_ + "/repo/.korvane");
    seen_dir_ = worktree_ + "/.korvane/tasks/t1";
  }

  GuardRun call(const std::string& tool, const std::string& path, const std::string& stage = "implementation",
                const std::string& cwd = "") const {
    return run({"__taskmd-write-guard", "--task-dir", seen_dir_, "--task-id", "t1", "--main-task-dir", main_dir_,
                "--stage", stage},
               tool_request(tool, "file_path", path), cwd);
  }

  std::string main_dir_, worktree_, seen_dir_;
};

TEST_F(TaskmdWriteGuardInAWorktree, TheRecordIsRefusedThroughTheLinkAndThroughTheMainCheckout) {
  struct Case {
    std::string tool, path, cwd;
    bool refused_document, refused_state;
  };
  const std::vector<Case> cases = {
      {"Write", seen_dir_ + "/task.md", "", true, false},  // through the worktree's link
      {"Edit", main_dir_ + "/task.md", "", true, false},   // the real path
      {"MultiEdit", seen_dir_ + "/state.json", "", false, true},
      {"Write", main_dir_ + "/state.json", "", false, true},
      {"Write", ".korvane/tasks/t1/task.md", worktree_, true, false},  // relative, from the worktree
      {"Write", seen_dir_ + "/notes.md", "", false, false},
      {"Write", worktree_ + "/src/app.c", "", false, false},
      {"Write", root_ + "/repo/.korvane/tasks/t2/task.md", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    GuardRun run = call(c.tool, c.path, "implementation", c.cwd);
    if (c.refused_document) {
      EXPECT_EQ(denial_reason(run), taskmd_document_message(c.path, "implementation"));
    } else if (c.refused_state) {
      EXPECT_EQ(denial_reason(run), taskmd_state_message(c.path));
    } else {
      EXPECT_TRUE(run.exited_zero());
      EXPECT_EQ(run.out, "");
    }
  }
  EXPECT_EQ(logged_entries(log_path("korvane-taskmd-guard", "t1")).size(), 5u);
}

TEST_F(TaskmdWriteGuardInAWorktree, WithoutTheLinkTheMainCheckoutsRecordIsStillRefused) {
  fs::remove(worktree_ + "/.korvane");
  EXPECT_EQ(denial_reason(call("Write", main_dir_ + "/task.md")),
            taskmd_document_message(main_dir_ + "/task.md", "implementation"));
  GuardRun run = call("Write", seen_dir_ + "/task.md");
  EXPECT_TRUE(run.exited_zero());
  EXPECT_EQ(run.out, "") << "a folder that does not exist holds no record";
}

TEST_F(TaskmdWriteGuardInAWorktree, TheRefusalNamesTheToolThatWritesTheSessionsStage) {
  for (const auto& [stage, tool] :
       std::vector<std::pair<std::string, std::string>>{{"design", "korvane_update_stage_content"},
                                                        {"architecture", "korvane_update_architecture_intel"},
                                                        {"implementation", "korvane_update_stage_content"},
                                                        {"review", "korvane_submit_review"},
                                                        {"release", "korvane_update_stage_content"}}) {
    SCOPED_TRACE(stage);
    const std::string reason = denial_reason(call("Edit", seen_dir_ + "/task.md", stage));
    EXPECT_EQ(reason, taskmd_document_message(seen_dir_ + "/task.md", stage));
    EXPECT_NE(reason.find("with the " + tool + " MCP tool instead."), std::string::npos) << reason;
  }
}

}  // namespace
}  // namespace korvane::guards
