// Task record write guard through the real executable.
#include "guards/taskmd_write_guard.h"

#include <gtest/gtest.h>

#include "guards/guard_fixture.h"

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

  GuardRun call(const std::string& tool, const std::string& path,
                const std::string& task_dir = "") const {
    return run({"__taskmd-write-guard", "--task-dir", task_dir.empty() ? task_dir_ : task_dir,
                "--task-id", "t1"},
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
        EXPECT_EQ(denial_reason(run), c.verdict == document ? taskmd_document_message(c.path)
                                                            : taskmd_state_message(c.path))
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
      {"Write", t + "/attachments/task.md", allowed},            // only directly in the folder
      {"Write", root_ + "/work/.korvane/tasks/t2/task.md", allowed},
      {"Write", t, allowed},
      {"Write", t + "/TASK.MD", allowed},                        // another name on this file system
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
      {"Write", t + "/nope/task.md", allowed},                       // in a subfolder to be made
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

}  // namespace
}  // namespace korvane::guards
