// The explorer's listing and the existence check over a project that holds
// what a cloned repository can hold: ignored folders, hidden files, a name with
// a backslash, a name that is not UTF-8, and links to files, to folders outside
// and to nothing.
#include "project_files_fixture.h"

namespace korvane::project_files::testing {
namespace {

class Explorer : public ProjectFilesTest {
 protected:
  void SetUp() override {
    ProjectFilesTest::SetUp();
    write(".gitignore", "build/\n*.log\n");
    write("build/out.txt", "generated\n");
    write("debug.log", "noise\n");
    write(".DS_Store", "finder\n");
    write(".hidden", "shown\n");
    write("Zeta.txt", "z\n");
    write("alpha.txt", "a\n");
    write("Beta/inner.txt", "inner\n");
    write("a\\b", "backslash\n");
    write("caf\xe9.txt", "latin-1 name\n");
    link(outside_, "outside-link");
    link(repo_ / "README.md", "file-link");
    link(outside_ / "secret.txt", "passwd-link");
    link(repo_ / "missing.txt", "dangling");
  }

  static json entry(const std::string& name, bool is_dir, const std::string& path) {
    json value = json::object();
    value["name"] = name;
    value["isDir"] = is_dir;
    value["path"] = path;
    return value;
  }
};

TEST_F(Explorer, RootListsFoldersFirstByLowerCaseNameAndHidesWhatTheBrowserNeverShows) {
  const json listed = answer("list_directory", {{"path", ""}});
  const json expected = {
      entry(".korvane", true, ".korvane"),
      entry("Beta", true, "Beta"),
      entry("src", true, "src"),
      entry(".gitignore", false, ".gitignore"),
      entry(".hidden", false, ".hidden"),
      entry("a\\b", false, "a\\b"),  // a backslash is a name character here, not a separator
      entry("alpha.txt", false, "alpha.txt"),
      entry("caf\xEF\xBF\xBD.txt", false, "caf\xEF\xBF\xBD.txt"),
      entry("file-link", false, "file-link"),
      entry("passwd-link", false, "passwd-link"),
      entry("README.md", false, "README.md"),
      entry("Zeta.txt", false, "Zeta.txt"),
  };
  EXPECT_EQ(listed, expected) << listed.dump(1);
  // Keys in the record's order.
  auto reply = call("list_directory", {{"path", "Beta"}});
  EXPECT_EQ(reply.json, R"([{"name":"inner.txt","isDir":false,"path":"Beta/inner.txt"}])");
  EXPECT_EQ(answer("list_directory", {{"path", "src/"}}), json::array({entry("app.txt", false, "src/app.txt")}));
}

TEST_F(Explorer, FoldersThatCannotBeListedAreRefusedByName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"nope", "Directory not found: nope"},
      {"dangling", "Directory not found: dangling"},
      {"README.md", "Not a directory: README.md"},
      // A link to a folder is never followed, inside the project or out of it.
      {"outside-link", "Not a directory: outside-link"},
      {"outside-link/", "Not a directory: outside-link/"},
      {"passwd-link", "Invalid path: directory traversal not allowed"},
  };
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(refusal("list_directory", {{"path", path}}), text);
  }
}

// It only reports, so a link to a folder counts as a folder, inside the project or out of
// it, while a path through such a link still leads nowhere.
TEST_F(Explorer, PathExistsTrimsAndReportsALinkToAFolderAsAFolder) {
  link(repo_ / "Beta", "beta-link");
  struct Case {
    std::string path;
    bool exists;
    bool is_dir;
  };
  const std::vector<Case> cases = {
      {"", false, false},
      {"  \t ", false, false},
      {" README.md ", true, false},
      {"src", true, true},
      {"src/app.txt", true, false},
      {"nope", false, false},
      {"dangling", true, false},
      {"file-link", true, false},
      {"outside-link", true, true},
      {"beta-link", true, true},
      {"outside-link/secret.txt", false, false},
      {"a\\b", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("'" + c.path + "'");
    auto reply = call("path_exists", {{"path", c.path}});
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, std::string(R"({"exists":)") + (c.exists ? "true" : "false") + R"(,"isDir":)" +
                              (c.is_dir ? "true" : "false") + "}");
  }
  EXPECT_EQ(refusal("path_exists", {{"path", "passwd-link"}}), "Invalid path: directory traversal not allowed");
}

}  // namespace
}  // namespace korvane::project_files::testing
