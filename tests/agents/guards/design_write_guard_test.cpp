// Design-stage write guard through the real executable.
#include "agents/guards/design_write_guard.h"

#include <gtest/gtest.h>

#include "agents/guards/guard_fixture.h"

namespace korvane::guards {
namespace {

namespace fs = std::filesystem;
using testing::GuardRun;

// Sends tool requests to the write guard and checks which paths it refuses for a given task
// folder. SetUp builds a small project with one task folder, a source folder beside it and a
// worktree whose .korvane is a link to the real one, so the same folder can be reached by two
// paths. Each case starts the guard anew with --allow-dir and one request. A refusal is a deny
// answer on standard output and permission is silence; both end with exit code zero, so the output
// decides. The last test reads what refusals leave in the log folder.
class DesignWriteGuard : public testing::GuardTest {
 protected:
  void SetUp() override {
    // Must come first: it creates root_, which the helpers below put before each path.
    GuardTest::SetUp();
    folder_ = make_dir("work/.korvane/tasks/t1");
    make_file("work/.korvane/tasks/t1/task.md");
    make_dir("work/src");
    make_link("work/.korvane-worktrees/wt/.korvane", root_ + "/work/.korvane");
  }

  std::string folder_;
};

TEST_F(DesignWriteGuard, AllowsOnlyTheTaskFolder) {
  struct Case {
    // `member` is the key inside tool_input that carries the path; it varies because NotebookEdit
    // is judged by notebook_path.
    std::string tool, member, path;
    bool refused;
  };
  const std::string f = "work/.korvane/tasks/t1";
  const std::string r = root_;
  make_link(f + "/escape", r + "/work/src/main.c");  // dangling: a write would create main.c
  // With this link, t1/src/../x.html means work/x.html once the link is followed, though the text
  // alone would give t1/x.html. The case below expects a refusal, so `..` has to be applied after
  // links are resolved.
  make_link(f + "/src", r + "/work/src");
  const Case cases[] = {
      {"Write", "file_path", r + "/" + f + "/mockup.html", false},
      {"Edit", "file_path", r + "/" + f + "/task.md", false},
      {"MultiEdit", "file_path", r + "/" + f + "/new/sub.html", false},          // new subfolder
      {"Write", "file_path", r + "/" + f + "/a/b/c.html", false},                // folders to be made
      {"Write", "file_path", r + "/" + f + "/../../src/main.c", true},           // resolves canonically
      {"Write", "file_path", r + "/" + f + "/../../../nowhere/x/main.c", true},  // only lexically
      {"Write", "file_path", r + "/" + f + "/a/../../t2/x.html", true},
      {"Write", "file_path", r + "/work/.korvane-worktrees/wt/.korvane/tasks/t1/m.html", false},
      {"Write", "file_path", r + "/work/src/main.c", true},
      {"Write", "file_path", r + "/work/.korvane/tasks/T1/x.html", true},  // case is a different name
      {"Write", "file_path", r + "/" + f + "/escape", true},
      // A link inside the folder leads out, also into folders still to be made.
      {"Write", "file_path", r + "/" + f + "/src/main.c", true},
      {"Write", "file_path", r + "/" + f + "/src/new/sub/x.c", true},
      {"Write", "file_path", r + "/" + f + "/src/../x.html", true},  // walked: beside src
      {"Write", "file_path", r + "/" + f + "/nope/../../t2/x.html", true},
      {"Write", "file_path", r + "/" + f + "/nope/../mockup.html", false},
      {"NotebookEdit", "notebook_path", r + "/work/src/n.ipynb", true},
      {"NotebookEdit", "file_path", r + "/work/src/n.ipynb", false},  // only notebook_path counts
      {"Read", "file_path", r + "/work/src/main.c", false},
      {"Write", "file_path", "", false},
  };
  for (const auto& c : cases) {
    GuardRun run = this->run({"__design-write-guard", "--allow-dir", folder_}, tool_request(c.tool, c.member, c.path));
    if (c.refused) {
      // The expected text contains the path exactly as the request gave it, with its `..` parts,
      // and not the resolved form.
      EXPECT_EQ(denial_reason(run), design_refusal_message(c.path, folder_)) << c.path;
    } else {
      EXPECT_TRUE(run.exited_zero()) << c.path;
      EXPECT_EQ(run.out, "") << c.tool << " " << c.path;
    }
  }
}

TEST_F(DesignWriteGuard, FolderSeenThroughALinkMatchesTheRealOne) {
  // This names the same folder as folder_ but shares no such prefix with it, so comparing the two
  // as text would refuse the first write.
  const std::string linked = root_ + "/work/.korvane-worktrees/wt/.korvane/tasks/t1";
  GuardRun run = this->run({"__design-write-guard", "--allow-dir", linked},
                           tool_request("Write", "file_path", folder_ + "/mockup.html"));
  EXPECT_EQ(run.out, "");
  // The message names the folder as passed.
  run = this->run({"__design-write-guard", "--allow-dir", linked},
                  tool_request("Write", "file_path", root_ + "/work/src/x.c"));
  EXPECT_EQ(denial_reason(run), design_refusal_message(root_ + "/work/src/x.c", linked));
}

TEST_F(DesignWriteGuard, UnresolvedSidesNeedBothAbsoluteForTheLexicalTest) {
  struct Case {
    std::string folder, path, cwd;
    bool refused;
  };
  // Nothing is created here, so neither side can be resolved and the text comparison decides. It
  // respects case: /Repo and /repo differ.
  const std::string gone = root_ + "/gone";
  const Case cases[] = {
      {gone + "/Repo/t1", gone + "/Repo/t1/x.html", "", false},
      {gone + "/repo/t1", gone + "/Repo/t1/x.html", "", true},
      {"gone/t1", "gone/t1/x.html", root_, true},  // relative: no lexical test
      {folder_, "./new.html", folder_, false},     // resolved against the working folder
      {folder_, "new.html", folder_, true},        // a bare name has no parent to resolve
      {folder_, "./new.html", root_, true},
  };
  for (const auto& c : cases) {
    // The working folder matters for relative paths: ./new.html is allowed when the guard runs in
    // folder_ and refused when it runs in root_, since the parent `.` resolves to a different
    // folder.
    GuardRun run =
        this->run({"__design-write-guard", "--allow-dir", c.folder}, tool_request("Write", "file_path", c.path), c.cwd);
    EXPECT_TRUE(run.exited_zero());
    EXPECT_EQ(!run.out.empty(), c.refused) << c.folder << " " << c.path;
  }
}

TEST_F(DesignWriteGuard, LogsUnderTheFoldersFinalName) {
  const std::string path = root_ + "/work/src/main.c";
  GuardRun run =
      this->run({"__design-write-guard", "--allow-dir", folder_ + "/"}, tool_request("Write", "file_path", path));
  EXPECT_FALSE(denial_reason(run).empty());
  // logged_entries has cut off the time, which leaves the word blocked, a tab and the path.
  EXPECT_EQ(logged_entries(log_path("korvane-design-guard", "t1")), std::vector<std::string>{"blocked\t" + path});

  // A folder without a final name is never logged.
  run = this->run({"__design-write-guard", "--allow-dir", "/"}, tool_request("Write", "file_path", "x"));
  EXPECT_FALSE(denial_reason(run).empty());
  // The second run is still refused but must add no folder, so the only key is the t1 left by the
  // first run. With one expected entry, the unspecified order of the directory listing does not
  // matter.
  std::vector<std::string> keys;
  for (const auto& entry : fs::directory_iterator(private_root() + "/korvane-design-guard")) {
    keys.push_back(entry.path().filename());
  }
  EXPECT_EQ(keys, std::vector<std::string>{"t1"});
}

}  // namespace
}  // namespace korvane::guards
