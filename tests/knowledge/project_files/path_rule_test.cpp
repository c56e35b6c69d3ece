// Every path argument meets the path rule before anything else, the project
// included; the commands that open a path on disk also refuse rooted paths.
#include "project_files_fixture.h"

namespace korvane::project_files::testing {
namespace {

// Checks the order in which a command tests its arguments and looks for the open project. Both
// tests first clear the repository path, so the refusal text tells which check ran first:
// kTraversal means the path rule did, kNoProject means the command got as far as needing a
// project. Moving a check across the project lookup in a command changes the text expected here.
constexpr std::string_view kTraversal = "Invalid path: directory traversal not allowed";
constexpr std::string_view kNoProject = "No repository path set. Open a repository first.";
constexpr const char* kHash = "0123456789abcdef0123456789abcdef01234567";

class PathRule : public ProjectFilesTest {};

TEST_F(PathRule, DotsAnywhereAndRootedPathsAreRefusedBeforeTheProject) {
  ASSERT_TRUE(state_->clear_repo_path());
  struct Case {
    std::string command;
    json args;
  };
  std::vector<Case> cases;
  // Ten paths times three commands give 30 cases. "notes..txt" holds two dots inside an ordinary
  // name and is still refused, so the rule looks at the text and not at path components.
  for (const char* path :
       {"..", "src/../README.md", "notes..txt", "a/..", "/etc/passwd", "\\share\\x", "/", "C:stuff", "c:/x", "Z:"}) {
    for (const char* command : {"path_exists", "list_directory", "read_file_content"})
      cases.push_back({command, {{"path", path}}});
  }
  // Rooted paths are left out here because this command lets them through; the next test passes it
  // "/README.md" and gets as far as the project check.
  for (const char* path : {"..", "src/../README.md", "notes..txt"})
    cases.push_back({"read_file_at_commit", {{"path", path}, {"commit", kHash}}});
  cases.push_back({"path_exists", {{"path", "  ../x  "}}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    EXPECT_EQ(refusal(c.command, c.args), kTraversal);
  }
}

TEST_F(PathRule, WithoutAProjectEachCommandSaysSoOnceItsOwnChecksPassed) {
  ASSERT_TRUE(state_->clear_repo_path());
  // The task id ".." and the filename ".x.png" are both invalid, yet the answer is kNoProject: the
  // design commands look for the project before they check names.
  const std::vector<std::pair<std::string, json>> cases = {
      {"path_exists", {{"path", "README.md"}}},
      {"list_directory", {{"path", ""}}},
      {"search_files", {{"query", "a"}}},
      {"read_file_content", {{"path", "README.md"}}},
      {"read_file_at_commit", {{"path", "/README.md"}, {"commit", kHash}}},
      {"list_design_assets", {{"taskId", ".."}}},
      {"read_design_asset", {{"taskId", "t1"}, {"filename", ".x.png"}}},
      {"read_design_mockup", {{"taskId", "t1"}, {"filename", "m.html"}}},
  };
  for (const auto& [command, args] : cases) {
    SCOPED_TRACE(command);
    EXPECT_EQ(refusal(command, args), kNoProject);
  }
  // An empty query reads nothing, the project included; the commit is checked before the project.
  EXPECT_EQ(answer("search_files", {{"query", ""}}), json::array());
  // "abc123" is valid hexadecimal but has six digits, too few to be taken as a hash.
  EXPECT_EQ(refusal("read_file_at_commit", {{"path", "README.md"}, {"commit", "abc123"}}),
            "'abc123' is not a commit hash, so the file cannot be read at it. Open the finding's run to see which "
            "commit it recorded.");
}

}  // namespace
}  // namespace korvane::project_files::testing
