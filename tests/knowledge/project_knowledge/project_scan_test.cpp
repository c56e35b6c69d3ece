// The repository scan against real folders and real git.
#include "knowledge/project_knowledge/project_scan.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/logging/log_capture.h"
#include "platform/process.h"
#include "temp_folder.h"

namespace korvane::project_knowledge {
namespace {

// The environment set here cuts git off from the machine: no system or global configuration is
// read, and the ceiling at the parent folder stops git from finding a repository above the
// temporary folder. The variables hold for the whole process and are inherited by the git
// processes the scan starts.
class ProjectScanTest : public TempFolderTest {
 protected:
  void SetUp() override {
    // The base goes first because it fills root_, from which the ceiling is computed.
    TempFolderTest::SetUp();
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    ::setenv("GIT_CEILING_DIRECTORIES", root_.parent_path().c_str(), 1);
  }
  // Runs git in the test's root and reports its error output, or the start error when it could not
  // run at all. It returns void because ASSERT_TRUE leaves the function with a plain return.
  void git(std::vector<std::string> args) {
    platform::ProcessCommand command{.program = "git", .args = std::move(args), .working_dir = root_};
    auto run = platform::run_process(command);
    ASSERT_TRUE(run && run->success()) << (run ? run->err : run.error());
  }
};

TEST_F(ProjectScanTest, AnEmptyFolderGivesEmptyValuesInTheFixedJsonForm) {
  auto scan = scan_project(root_, worktree::GitTimeLimits{});
  ASSERT_TRUE(scan) << scan.error();
  const auto value = nlohmann::json::parse(project_scan_json(*scan));
  const std::vector<std::string> keys = {
      "path", "hasKorvane",  "hasClaude",       "taskCount",  "languages", "frameworks", "testRunner",  "runCommand",
      "ciCd", "hasClaudeMd", "hasClaudeSkills", "mcpServers", "gitBranch", "gitDirty",   "gitRemoteUrl"};
  // The order has to be checked in the raw text, since a parsed nlohmann::json object sorts its
  // keys. Each search includes the closing quote and the colon, so hasClaude does not match
  // hasClaudeMd.
  std::string text = project_scan_json(*scan);
  std::size_t last = 0;
  for (const auto& key : keys) {
    const auto at = text.find("\"" + key + "\":");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GE(at, last) << key << " out of order";
    last = at;
  }
  EXPECT_EQ(value["path"], root_.string());
  EXPECT_EQ(value["hasKorvane"], false);
  EXPECT_EQ(value["taskCount"], 0);
  EXPECT_EQ(value["languages"], nlohmann::json::array());
  EXPECT_TRUE(value["testRunner"].is_null());
  EXPECT_TRUE(value["gitBranch"].is_null());
  EXPECT_EQ(value["gitDirty"], false);
  EXPECT_TRUE(value["gitRemoteUrl"].is_null());
  EXPECT_EQ(value["hasClaudeMd"], false);
  EXPECT_EQ(value["hasClaudeSkills"], false);
}

TEST_F(ProjectScanTest, AFileIsNotADirectory) {
  put("file.txt", "x");
  auto scan = scan_project(root_ / "file.txt", worktree::GitTimeLimits{});
  ASSERT_FALSE(scan);
  EXPECT_EQ(scan.error(), "Path is not a directory: " + (root_ / "file.txt").string());
}

// A plain file named .korvane is not a project folder, and a folder with a longer name does not
// lend its tasks.
TEST_F(ProjectScanTest, ProjectFolderAndTaskCount) {
  put(".korvane", "a file");
  put(".korvane-other/tasks/a/x", "");
  auto scan = scan_project(root_, worktree::GitTimeLimits{});
  ASSERT_TRUE(scan);
  EXPECT_FALSE(scan->has_korvane);
  EXPECT_EQ(scan->task_count, 0u);

  // The file must go before folders can be made under its name. Two task folders and a stray file
  // then count as 2, a plain file named .claude is enough for has_claude_skills, and
  // CLAUDE.local.md alone is enough for has_claude_md.
  std::filesystem::remove(root_ / ".korvane");
  folder(".korvane/tasks/task-a");
  folder(".korvane/tasks/task-b");
  put(".korvane/tasks/stray.txt", "");
  put(".claude", "a file");
  put("CLAUDE.local.md", "rules");
  scan = scan_project(root_, worktree::GitTimeLimits{});
  ASSERT_TRUE(scan);
  EXPECT_TRUE(scan->has_korvane);
  EXPECT_EQ(scan->task_count, 2u);
  EXPECT_TRUE(scan->has_claude_skills);
  EXPECT_TRUE(scan->has_claude_md);
}

TEST_F(ProjectScanTest, AnUndeterminableProjectFolderCountsAsPresent) {
  std::filesystem::create_symlink(".korvane", root_ / ".korvane");  // a loop: its metadata cannot be read
  // The capture has to be in place on this thread before the scan, or its events would go
  // elsewhere.
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  auto scan = scan_project(root_, worktree::GitTimeLimits{});
  ASSERT_TRUE(scan);
  EXPECT_TRUE(scan->has_korvane);
  int warnings = 0;
  int breadcrumbs = 0;
  // The warning and the breadcrumb are counted apart and each must come exactly once, so a scan
  // that probes the folder twice and reports twice fails here.
  for (const auto& event : capture->events()) {
    if (event.level == logging::Level::Warn && event.target == "korvane_lib::scanner") {
      ++warnings;
      EXPECT_EQ(event.field("path"), (root_ / ".korvane").string());
    }
    if (event.field("category") == "project" &&
        event.message.starts_with("/scan_repo: .korvane/ presence indeterminate at " + (root_ / ".korvane").string())) {
      ++breadcrumbs;
    }
  }
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(breadcrumbs, 1);
}

TEST_F(ProjectScanTest, GitFacts) {
  git({"init", "-q", "-b", "trunk"});
  // The identity is given on the command line because the fixture shuts out the configuration it
  // would normally come from. The empty commit gives the branch a HEAD to resolve while the work
  // tree stays clean.
  git({"-c", "user.name=T", "-c", "user.email=t@x.invalid", "commit", "-q", "--allow-empty", "-m", "one"});
  auto scan = scan_project(root_, worktree::GitTimeLimits{});
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->git_branch, "trunk");
  EXPECT_FALSE(scan->git_dirty);
  EXPECT_EQ(scan->git_remote_url, std::nullopt);

  // An untracked file is enough to make the tree dirty. Detaching leaves that file alone, and the
  // branch then reads as the literal HEAD, not as null.
  put("new.txt", "untracked");
  git({"remote", "add", "origin", "https://example.invalid/repo.git"});
  git({"checkout", "-q", "--detach"});
  scan = scan_project(root_, worktree::GitTimeLimits{});
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->git_branch, "HEAD");
  EXPECT_TRUE(scan->git_dirty);
  EXPECT_EQ(scan->git_remote_url, "https://example.invalid/repo.git");
}

// The user's servers A and Z and the project's A and B join to A, B and Z; the two disabled lists
// take away B and Z, which leaves A. The number 7 among the disabled names is passed over without
// spoiling the rest of the list.
TEST_F(ProjectScanTest, McpServersLessTheDisabledOnes) {
  const std::string project = (root_ / "repo").string();
  put(".claude.json",
      R"({"mcpServers":{"A":{},"Z":{}},"projects":{")" + project +
          R"(":{"mcpServers":{"A":{},"B":{}},"disabledMcpServers":["B",7],"disabledMcpjsonServers":["Z"]},")" +
          project + R"(/":{"mcpServers":{"C":{}}}}})");
  // The key with the trailing slash has its own entry, which adds C and disables nothing, so Z
  // comes back and B is gone.
  EXPECT_EQ(configured_mcp_servers(root_, project), (std::vector<std::string>{"A"}));
  // Another spelling of the root is another project.
  EXPECT_EQ(configured_mcp_servers(root_, project + "/"), (std::vector<std::string>{"A", "C", "Z"}));
  // A file that does not parse gives an empty list and not an error.
  put(".claude.json", "{broken");
  EXPECT_TRUE(configured_mcp_servers(root_, project).empty());
}

}  // namespace
}  // namespace korvane::project_knowledge
