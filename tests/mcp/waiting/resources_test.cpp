// The six resources read from a real project folder: each URI form, its
// fallbacks and failure texts, links that lead out of the project refused,
// and nothing in the folder changed by reading.
#include "mcp/resources/read_resource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "mcp/resources/project_file_text.h"
#include "mcp/resources/resource_catalogue.h"
#include "store/state/state.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::mcp {
namespace {

namespace fs = std::filesystem;
using support::write_text;

// Every path under the folder with its content (links as their target), to see that reading wrote nothing.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // Keyed by path, so two snapshots compare equal whatever order the folder was walked in.
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const auto& path = it->path();
    std::string value;
    // Links are tested first because is_regular_file() follows them: a link to a file would
    // otherwise be recorded as that file's content, and a changed target path could go unnoticed.
    if (it->is_symlink()) {
      value = "link:" + fs::read_symlink(path).string();
    } else if (it->is_regular_file()) {
      // The write time is part of the value, so a file rewritten with the same bytes still shows
      // as a change.
      value = support::read_text(path) + "@" + std::to_string(fs::last_write_time(path).time_since_epoch().count());
    } else {
      // For folders just their presence is recorded, without a time.
      value = "folder";
    }
    entries[fs::relative(path, folder).string()] = value;
  }
  return entries;
}

// Fixture with a state whose project is a "repo" folder inside a temporary one. SetUp sets the
// path but creates no folder, so each test builds just the files whose presence or absence it is
// about.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = state::AppState::create();
    ASSERT_TRUE(state_->set_repo_path(root()));
  }
  // One level below the temporary folder, so a snapshot of project_.path() also shows anything
  // written beside the project.
  fs::path root() const { return project_.path() / "repo"; }
  fs::path task(const std::string& id) const { return root() / ".korvane" / "tasks" / id; }

  std::string read(std::string_view uri) {
    auto got = read_mcp_resource(*state_, uri);
    if (!got) return "error: " + got.error();
    return got->mime_type.value_or("<none>") + " " + got->text.value_or("<none>");
  }

  support::TempFolder project_;
  // Lies outside the project: the place that links lead to, and where the alias of the project
  // itself is made.
  support::TempFolder elsewhere_;
  std::shared_ptr<state::AppState> state_;
};

TEST(ResourceCatalogue, SixEntriesInOrder) {
  auto resources = list_mcp_resources();
  // Fatal on a mismatch, since the loop below indexes the list by the positions of the expected
  // rows.
  ASSERT_EQ(resources.size(), 6u);
  // The {id} entries are patterns for the agent to fill in; read literally they are refused as an
  // invalid task ID. The type listed for the configuration is that of its JSON summary, while an
  // existing config.yaml is read as text/yaml.
  const std::vector<std::vector<std::string>> expected = {
      {"korvane://tasks/{id}", "Task document", "Full task.md content for a specific task", "text/markdown"},
      {"korvane://tasks/{id}/architecture", "Task architecture", "Architecture artifacts for a specific task",
       "text/markdown"},
      {"korvane://tasks/{id}/design", "Task design", "Design artifacts for a specific task", "text/markdown"},
      {"korvane://config", "Project configuration",
       "config.yaml contents when available, otherwise project path and status", "application/json"},
      {"korvane://design-system", "Design system",
       "Design tokens and guidelines from .korvane/design-system/design-tokens.json", "application/json"},
      {"korvane://repo-profile", "Repository profile",
       "Detected project files: package.json, Cargo.toml, tsconfig.json", "application/json"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((std::vector<std::string>{resources[i].uri, resources[i].name, resources[i].description,
                                        resources[i].mime_type}),
              expected[i]);
  }
}

TEST_F(ResourcesTest, EachResourceReadsItsFile) {
  write_text(task("t-1") / "task.md", "# Task\n");
  write_text(task("t-1") / "design.md", "design text");
  write_text(task("t-1") / "architecture.md", "architecture text");
  write_text(root() / ".korvane" / "config.yaml", "project:\n  name: demo\n");
  // Broken JSON on purpose: the file's text is handed on as it stands, without being parsed.
  write_text(root() / ".korvane" / "design-system" / "design-tokens.json", "{not json");
  // Empty, since the profile reports that a file exists and does not look inside.
  write_text(root() / "Cargo.toml", "");
  fs::create_directories(root() / "package.json");  // a folder of that name counts
  // Taken after the last write of the set-up and before the first read, so any difference at the
  // end comes from reading.
  const auto before = snapshot(project_.path());

  EXPECT_EQ(read("korvane://tasks/t-1"), "text/markdown # Task\n");
  EXPECT_EQ(read("korvane://tasks/t-1/design"), "text/markdown design text");
  EXPECT_EQ(read("korvane://tasks/t-1/architecture"), "text/markdown architecture text");
  EXPECT_EQ(read("korvane://config"), "text/yaml project:\n  name: demo\n");
  EXPECT_EQ(read("korvane://design-system"), "application/json {not json");
  // tsconfig.json was not created, which makes it the one false entry.
  EXPECT_EQ(
      read("korvane://repo-profile"),
      "application/json {\n  \"hasCargoToml\": true,\n  \"hasPackageJson\": true,\n  \"hasTsconfigJson\": false\n}");
  EXPECT_EQ(snapshot(project_.path()), before);
}

TEST_F(ResourcesTest, FallbacksForMissingFiles) {
  fs::create_directories(task("t-1"));
  // Has no task.md and still counts as a task below, because the count is of folders. The stray
  // text file beside it is not counted, which gives 2.
  fs::create_directories(task("empty-folder"));
  write_text(root() / ".korvane" / "tasks" / "stray.txt", "");
  // The path is pasted into the expected JSON as it is, so this relies on the temporary folder's
  // name holding no character that JSON escapes.
  EXPECT_EQ(read("korvane://config"), "application/json {\n  \"hasKorvane\": true,\n  \"projectPath\": \"" +
                                          root().string() + "\",\n  \"taskCount\": 2\n}");
  // Read directly and not through read(), so that the length, the text and the type can each be
  // checked.
  auto tokens = read_mcp_resource(*state_, "korvane://design-system");
  ASSERT_TRUE(tokens);
  // 2 for the opening line, 107 for the six entries (16 + 20 + 17 + 21 + 17 + 16) and 2 for the
  // closing brace with its newline, which is part of the text.
  EXPECT_EQ(tokens->text->size(), 111u);
  EXPECT_EQ(*tokens->text,
            "{\n  \"colors\": {},\n  \"typography\": {},\n  \"spacing\": {},\n  \"breakpoints\": {},\n"
            "  \"shadows\": {},\n  \"borders\": {}\n}\n");
  EXPECT_EQ(tokens->mime_type, "application/json");
  // config.yaml as a folder is no regular file: the summary again.
  fs::create_directories(root() / ".korvane" / "config.yaml");
  EXPECT_TRUE(read("korvane://config").starts_with("application/json {\n  \"hasKorvane\": true"));
}

TEST_F(ResourcesTest, AProjectWithoutItsFolder) {
  // The project folder exists but has no .korvane in it. Both summaries then report false and
  // zero; a bare project is no error.
  fs::create_directories(root());
  EXPECT_EQ(read("korvane://config"), "application/json {\n  \"hasKorvane\": false,\n  \"projectPath\": \"" +
                                          root().string() + "\",\n  \"taskCount\": 0\n}");
  EXPECT_EQ(
      read("korvane://repo-profile"),
      "application/json {\n  \"hasCargoToml\": false,\n  \"hasPackageJson\": false,\n  \"hasTsconfigJson\": false\n}");
}

TEST_F(ResourcesTest, FailureTexts) {
  write_text(task("t-1") / "task.md", "# Task\n");
  // The bytes 0xff and 0xfe never occur in UTF-8, so the file can be read but not given out as
  // text.
  write_text(task("bad-utf8") / "task.md", "\xff\xfe");
  // The checks run from left to right through the URI: first an empty id, then its form, then what
  // follows it. So "{id}/design" is refused for its id, and ".." is refused as an id. A trailing
  // slash after t-1 names an empty sub-resource, and "design/more" is taken as one name. The other
  // URIs match exactly, so a capital letter, a slash or a space too many makes them unknown.
  const std::map<std::string, std::string> cases = {
      {"korvane://tasks/", "error: Missing task ID in URI"},
      {"korvane://tasks//design", "error: Missing task ID in URI"},
      {"korvane://tasks/T-1", "error: Invalid task ID: T-1"},
      {"korvane://tasks/{id}", "error: Invalid task ID: {id}"},
      {"korvane://tasks/{id}/design", "error: Invalid task ID: {id}"},
      {"korvane://tasks/../x", "error: Invalid task ID: .."},
      {"korvane://tasks/t-2", "error: Task not found: t-2"},
      {"korvane://tasks/t-1/", "error: Unknown task sub-resource: "},
      {"korvane://tasks/t-1/design/more", "error: Unknown task sub-resource: design/more"},
      {"korvane://tasks/t-1/notes", "error: Unknown task sub-resource: notes"},
      {"korvane://tasks/t-1/design", "error: Failed to read design.md: No such file or directory (os error 2)"},
      {"korvane://tasks/bad-utf8", "error: Failed to read task.md: stream did not contain valid UTF-8"},
      {"korvane://Config", "error: Unknown resource URI: korvane://Config"},
      {"korvane://config/", "error: Unknown resource URI: korvane://config/"},
      {"korvane://config ", "error: Unknown resource URI: korvane://config "},
      {"", "error: Unknown resource URI: "},
  };
  for (const auto& [uri, text] : cases) EXPECT_EQ(read(uri), text) << uri;
}

TEST_F(ResourcesTest, WithoutAnOpenProject) {
  // Undoes the path that SetUp gave, so that the state has no project at all.
  ASSERT_TRUE(state_->clear_repo_path());
  const std::string no_project = "error: No repository path set. Open a repository first.";
  for (const char* uri :
       {"korvane://config", "korvane://repo-profile", "korvane://design-system", "korvane://tasks/t-1"})
    EXPECT_EQ(read(uri), no_project) << uri;
  // A URI that is malformed or unknown is reported as such even now: its form is checked before
  // the project is asked for.
  EXPECT_EQ(read("korvane://nothing"), "error: Unknown resource URI: korvane://nothing");
  EXPECT_EQ(read("korvane://tasks/"), "error: Missing task ID in URI");
  EXPECT_EQ(read("korvane://tasks/A"), "error: Invalid task ID: A");
  EXPECT_EQ(list_mcp_resources().size(), 6u);
}

// A repository can commit links; a read never leaves the project through one.
TEST_F(ResourcesTest, LinksOutOfTheProjectAreRefused) {
  const fs::path secret = elsewhere_.path() / "id_rsa";
  write_text(secret, "PRIVATE KEY");
  // An ordinary file in an ordinary folder; only the folder is linked into the project, as task
  // t-2.
  write_text(elsewhere_.path() / "outside-task" / "task.md", "outside task");
  fs::create_directories(root() / ".korvane" / "design-system");
  fs::create_directories(task("t-1"));
  fs::create_symlink(secret, root() / ".korvane" / "config.yaml");
  fs::create_symlink(secret, root() / ".korvane" / "design-system" / "design-tokens.json");
  fs::create_symlink(secret, task("t-1") / "task.md");
  // Here the link is the task's folder and not the file, so looking at task.md alone would show a
  // regular file. The refusal has to come from where the whole path leads.
  fs::create_symlink(elsewhere_.path() / "outside-task", task("t-2"));
  const std::string refused = std::string(kOutsideProject);

  // The message names the resource's own file and not the place that the link points to.
  EXPECT_EQ(read("korvane://config"), "error: Failed to read config.yaml: " + refused);
  EXPECT_EQ(read("korvane://design-system"), "error: Failed to read design-tokens.json: " + refused);
  EXPECT_EQ(read("korvane://tasks/t-1"), "error: Failed to read task.md: " + refused);
  EXPECT_EQ(read("korvane://tasks/t-2"), "error: Failed to read task.md: " + refused);

  // Links that stay inside the project are read through.
  write_text(root() / "docs" / "shared.md", "shared design");
  // The link's target is an absolute path, yet it ends inside the project. What decides is where a
  // link leads, not that it is one.
  fs::create_symlink(root() / "docs" / "shared.md", task("t-1") / "design.md");
  EXPECT_EQ(read("korvane://tasks/t-1/design"), "text/markdown shared design");
  EXPECT_EQ(support::read_text(secret), "PRIVATE KEY");
}

TEST_F(ResourcesTest, AProjectReachedThroughALinkStillReadsItsFiles) {
  write_text(task("t-1") / "task.md", "# Linked\n");
  const fs::path alias = elsewhere_.path() / "alias";
  fs::create_directory_symlink(root(), alias);
  // Replaces the path from SetUp with the link. The files' real paths don't begin with the alias,
  // so a comparison of resolved files with the unresolved project path would refuse every one of
  // them.
  ASSERT_TRUE(state_->set_repo_path(alias));
  EXPECT_EQ(read("korvane://tasks/t-1"), "text/markdown # Linked\n");
}

}  // namespace
}  // namespace korvane::mcp
