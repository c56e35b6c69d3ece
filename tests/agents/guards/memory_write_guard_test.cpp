// Memory-store write guard through the real executable.
#include "agents/guards/memory_write_guard.h"

#include <gtest/gtest.h>

#include "agents/guards/guard_fixture.h"

namespace korvane::guards {
namespace {

namespace fs = std::filesystem;
using testing::GuardRun;

class MemoryWriteGuard : public testing::GuardTest {
 protected:
  void SetUp() override {
    GuardTest::SetUp();
    deny_dir_ = make_dir("home/.claude/projects");
    make_dir("home/.claude/projects/-work-app/memory");
    make_dir("home/.claude/projects/-work-other");
    make_dir("home/.claude/projects/memory");
  }

  GuardRun write(const std::string& path, bool with_task_id = true) const {
    std::vector<std::string> args{"__memory-write-guard", "--deny-dir", deny_dir_};
    if (with_task_id) args.insert(args.end(), {"--task-id", "t1"});
    return run(args, tool_request("Write", "file_path", path));
  }

  std::string deny_dir_;
};

TEST_F(MemoryWriteGuard, RefusesTheSecondComponentMemory) {
  const std::string d = deny_dir_;
  make_dir("home/.claude/projects/-work-app/MEMORY");
  make_link("elsewhere/into-memory", d + "/-work-app/memory");
  make_link("home/.claude/projects/-work-app/shortcut.md", d + "/-work-app/memory/new.md");
  struct Case {
    std::string path;
    bool refused;
  };
  const Case cases[] = {
      {d + "/-work-app/memory/MEMORY.md", true},
      {d + "/-work-app/memory", true},               // the folder itself
      {d + "/-work-app/memory/deep/er/x.md", true},  // folders a write would make
      {d + "/-work-app/notes.md", false},
      {root_ + "/home/.claude/settings.json", false},
      {d + "/memory/x.md", false},                   // "memory" as the first component
      {d + "/-work-app/MEMORY/x.md", false},         // a different name here
      {d + "/-work-other/memory/x.md", true},        // no memory folder yet
      {d + "/-work-new/memory/x.md", true},          // nor a project folder
      {d + "/-work-app/nope/../memory/x.md", true},  // a missing name and ".."
      {d + "/-work-app/nope/../../-work-app/memory", true},
      {d + "/-work-app/nope/../notes.md", false},
      {root_ + "/elsewhere/into-memory/nope/../x.md", true},
      {root_ + "/elsewhere/into-memory/x.md", true},  // through a link
      {d + "/-work-app/shortcut.md", true},           // dangling link into memory
      {d + "/-work-app/./memory//x.md", true},
      {d + "/-work-app/../-work-app/memory/x.md", true},
  };
  for (const auto& c : cases) {
    GuardRun run = write(c.path);
    if (c.refused) {
      EXPECT_EQ(denial_reason(run), memory_refusal_message(c.path)) << c.path;
    } else {
      EXPECT_TRUE(run.exited_zero());
      EXPECT_EQ(run.out, "") << c.path;
    }
  }
}

TEST_F(MemoryWriteGuard, FolderNotMadeYetIsRefusedBeforeAndAfter) {
  // A write tool makes the missing folders, so the file would land in the store.
  const std::string path = deny_dir_ + "/-work-other/memory/x.md";
  EXPECT_FALSE(denial_reason(write(path)).empty());
  make_dir("home/.claude/projects/-work-other/memory");
  EXPECT_FALSE(denial_reason(write(path)).empty());
}

TEST_F(MemoryWriteGuard, LogsOnlyWithATaskId) {
  const std::string path = deny_dir_ + "/-work-app/memory/MEMORY.md";
  EXPECT_FALSE(denial_reason(write(path, false)).empty());
  EXPECT_FALSE(fs::exists(private_root() + "/korvane-memory-guard"));
  EXPECT_FALSE(denial_reason(write(path)).empty());
  EXPECT_EQ(logged_entries(log_path("korvane-memory-guard", "t1")), std::vector<std::string>{"blocked\t" + path});
}

TEST_F(MemoryWriteGuard, FolderThatCannotBeResolvedAllows) {
  const std::string path = deny_dir_ + "/-work-app/memory/MEMORY.md";
  for (const std::string& folder : {root_ + "/no/such/projects", std::string("")}) {
    GuardRun run = this->run({"__memory-write-guard", "--deny-dir", folder, "--task-id", "t1"},
                             tool_request("Edit", "file_path", path));
    EXPECT_TRUE(run.exited_zero());
    EXPECT_EQ(run.out, "") << folder;
  }
}

}  // namespace
}  // namespace korvane::guards
