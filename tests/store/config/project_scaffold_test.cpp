// Scaffolding and upkeep of .korvane/ on real folders, the layout check and the cache clear.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "store/config/config_file.h"
#include "store/config/project_scaffold.h"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;

// A path that can't be opened gives an empty string and no error, so a missing file shows up as a
// failed comparison in the test. Binary mode keeps every byte, which the exact size checks depend
// on.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Truncates and refills an existing file in place. The temporary stream is closed at the end of
// the statement, so the text is on disk before the next call reads it. Parent folders must already
// exist, since a failed open is silent.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Each test gets its own temporary project root holding an empty .korvane folder, so tests can run
// side by side and none sees files left by another.
class ProjectScaffold : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in the buffer it is given, so the pattern has to be
    // a writable string, and afterwards it holds the name of the folder created.
    std::string pattern = (fs::temp_directory_path() / "korvane-scaffold-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir_ = root_ / ".korvane";
    fs::create_directory(dir_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Inode and content of every file: an atomic rewrite changes the inode even when the
  // bytes stay the same, so this shows any write at all.
  std::map<std::string, std::pair<ino_t, std::string>> snapshot() const {
    // Keyed by the path below .korvane, so two snapshots compare equal whatever order the folder
    // iterator returns entries in.
    std::map<std::string, std::pair<ino_t, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      // Folders are left out, so a snapshot does not show an added or removed empty folder.
      if (!entry.is_regular_file()) continue;
      struct stat st {};
      ::stat(entry.path().c_str(), &st);
      files[fs::relative(entry.path(), dir_).string()] = {st.st_ino, read(entry.path())};
    }
    return files;
  }

  fs::path root_;
  fs::path dir_;
};

TEST_F(ProjectScaffold, EmptyFolderGetsTheWholeLayout) {
  ASSERT_TRUE(scaffold_korvane_dir(dir_).has_value());
  for (std::string_view name : kStandardSubfolders) EXPECT_TRUE(fs::is_directory(dir_ / name)) << name;
  EXPECT_EQ(read(dir_ / "config.yaml"), render_config_yaml(default_config()));
  EXPECT_EQ(read(dir_ / ".gitignore"),
            "checkpoints/\n.mcp-port\nmemory.db\nmemory/.migration-backup/\nsessions/\n.sync.lock\nsync-log.json\n"
            "chats/\nproject-profile/status.json\ndesign-system/status.json\nops-rules/status.json\n"
            "reviews/curator/status.json\n.*.tmp\n");
  // The size is pinned beside the text: the thirteen lines with their newlines add up to 212
  // bytes.
  EXPECT_EQ(read(dir_ / ".gitignore").size(), 212u);
  for (const char* seed :
       {"project-facts.md", "builder-preferences.md", "decisions.md", "workflows.md", "mistakes.md"}) {
    // rfind with position 0 can match only at the very start, so this is a prefix test. A missing
    // seed reads as an empty string and fails it.
    EXPECT_EQ(read(dir_ / "memory" / seed).rfind("# ", 0), 0u) << seed;
  }
  EXPECT_EQ(read(dir_ / "memory" / "decisions.md"),
            "# Past Decisions\n\nLast updated: (auto)\n\n## Architecture\n\n## CI/CD\n");
  const std::string tokens = read(dir_ / "design-system" / "design-tokens.json");
  EXPECT_EQ(tokens.size(), 111u);
  EXPECT_EQ(tokens.substr(0, 17), "{\n  \"colors\": {},");
  EXPECT_NE(read(dir_ / "design-system" / "design-system.md").find("_No styling conventions detected._\n"),
            std::string::npos);
  // The count also shows that README.md is not seeded, which is why the layout check still reports
  // it after scaffolding.
  EXPECT_EQ(snapshot().size(), 9u);  // config.yaml, .gitignore, five memory and two design seeds
}

TEST_F(ProjectScaffold, CompleteFolderIsNeverRewritten) {
  ASSERT_TRUE(scaffold_korvane_dir(dir_).has_value());
  write(dir_ / "config.yaml", "korvane:\n  version: hand edited\n");
  write(dir_ / "memory" / "mistakes.md", "mine\n");
  // Taken after the hand edits, so putting either default text back would change the content half
  // of the comparison.
  const auto before = snapshot();
  ASSERT_TRUE(scaffold_korvane_dir(dir_).has_value());
  ASSERT_TRUE(scaffold_korvane_dir(dir_).has_value());
  EXPECT_EQ(snapshot(), before);
}

TEST_F(ProjectScaffold, ExistingGitignoreGainsOnlyMissingEntries) {
  struct Case {
    std::string existing;
    std::string expected;
  };
  // The lines that came after the port file: the checkout's run statuses,
  // checkpoints and memory index, and the crash leftovers.
  const std::string later =
      "project-profile/status.json\ndesign-system/status.json\nops-rules/status.json\n"
      "reviews/curator/status.json\ncheckpoints/\nmemory.db\n.*.tmp\n";
  // Text without a final newline gets one before the first added entry, and so does empty text,
  // which is why that result starts with a blank line. An entry counts as present without its
  // trailing slash and with spaces or a carriage return around it, so "chats" and "  sessions  \r"
  // are not added again.
  const std::vector<Case> cases = {
      {"node_modules",
       "node_modules\nsessions/\n.sync.lock\nsync-log.json\nchats/\nmemory/.migration-backup/\n.mcp-port\n" + later},
      {"", "\nsessions/\n.sync.lock\nsync-log.json\nchats/\nmemory/.migration-backup/\n.mcp-port\n" + later},
      {"chats\n  sessions  \r\n",
       "chats\n  sessions  \r\n.sync.lock\nsync-log.json\nmemory/.migration-backup/\n.mcp-port\n" + later},
      // Commented out or part of a longer pattern does not count.
      {"# .mcp-port\nsessions/*\n",
       "# .mcp-port\nsessions/*\nsessions/\n.sync.lock\nsync-log.json\nchats/\nmemory/.migration-backup/\n"
       ".mcp-port\n" +
           later},
      // A project scaffolded before run statuses and crash leftovers were ignored gains those lines.
      {"sessions/\n.sync.lock\nsync-log.json\nchats/\nmemory/.migration-backup/\n.mcp-port\n",
       "sessions/\n.sync.lock\nsync-log.json\nchats/\nmemory/.migration-backup/\n.mcp-port\n" + later},
  };
  for (const Case& c : cases) EXPECT_EQ(gitignore_with_local_entries(c.existing), c.expected) << c.existing;

  // Every entry present in some accepted form: the file is left alone.
  const std::string complete =
      "x\nsessions\n\t.sync.lock\nsync-log.json\nchats/\nmemory/.migration-backup\n.mcp-port\n"
      "/project-profile/status.json\ndesign-system/status.json\nops-rules/status.json\nreviews/curator/status.json\n"
      "checkpoints\nmemory.db\n.*.tmp";
  // This text has no final newline and must not gain one, because nothing is appended. It also
  // covers a leading slash, a leading tab and folder names without their slash.
  EXPECT_EQ(gitignore_with_local_entries(complete), complete);
  write(dir_ / ".gitignore", complete);
  ASSERT_TRUE(scaffold_korvane_dir(dir_).has_value());
  EXPECT_EQ(read(dir_ / ".gitignore"), complete);

  // The same input as the first case, this time through the file, so the scaffold is shown to
  // write what the text function returns.
  write(dir_ / ".gitignore", "node_modules");
  ASSERT_TRUE(scaffold_korvane_dir(dir_).has_value());
  EXPECT_EQ(read(dir_ / ".gitignore"), cases[0].expected);
}

TEST_F(ProjectScaffold, FailuresNameTheStep) {
  const fs::path file = root_ / "not-a-folder";
  write(file, "x");
  const auto created = scaffold_korvane_dir(file);
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error(), "Failed to create .korvane/tasks/: Not a directory (os error 20)");

  // A folder in the file's place makes the read fail with an error other than "not found", so it
  // must be reported and not treated as a missing .gitignore.
  fs::create_directory(dir_ / ".gitignore");
  const auto gitignore = scaffold_korvane_dir(dir_);
  ASSERT_FALSE(gitignore.has_value());
  EXPECT_EQ(gitignore.error(), "Failed to read existing .gitignore: Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_regular_file(dir_ / "config.yaml"));  // earlier steps stay done
}

TEST_F(ProjectScaffold, ValidationListsIssuesInOrder) {
  auto bare = validate_korvane_dir(dir_);
  ASSERT_TRUE(bare.has_value());
  EXPECT_FALSE(bare->valid);
  // An empty folder gives every issue at once: index 9 is config.yaml, with one more issue after
  // it.
  ASSERT_EQ(bare->issues.size(), 11u);
  EXPECT_EQ(bare->issues.front(), "Missing directory: tasks/");
  EXPECT_EQ(bare->issues[9], "Missing file: config.yaml");

  ASSERT_TRUE(scaffold_korvane_dir(dir_).has_value());
  // fs::remove deletes a folder only when it is empty, so this also relies on the scaffold putting
  // nothing in chats/.
  fs::remove(dir_ / "chats");
  KorvaneConfig blue = default_config();
  blue.theme = "blue";
  // Writing succeeds with a theme the layout check rejects, so the bad value reaches the disk and
  // is reported by the check.
  ASSERT_TRUE(write_config_file(dir_, blue).has_value());
  const auto issues = validate_korvane_dir(dir_);
  ASSERT_TRUE(issues.has_value());
  EXPECT_EQ(issues->issues,
            (std::vector<std::string>{
                "Missing directory: chats/",
                R"(config.yaml validation error: Invalid theme: "blue". Must be "dark", "light", or "system")",
                "Missing file: README.md"}));

  // The other two issues are repaired first, so the single issue left must come from the unclosed
  // bracket in the YAML.
  fs::create_directory(dir_ / "chats");
  write(dir_ / "README.md", "# readme\n");
  write(dir_ / "config.yaml", "korvane: [\n");
  const auto parse = validate_korvane_dir(dir_);
  ASSERT_EQ(parse->issues.size(), 1u);
  EXPECT_EQ(parse->issues[0].rfind("config.yaml parse error: ", 0), 0u) << parse->issues[0];

  ASSERT_TRUE(write_config_file(dir_, default_config()).has_value());
  const auto sound = validate_korvane_dir(dir_);
  EXPECT_TRUE(sound->valid);
  EXPECT_TRUE(sound->issues.empty());
}

TEST_F(ProjectScaffold, ClearCheckpointsEmptiesTheFolderOnly) {
  // With no checkpoints folder the call succeeds and does not create one.
  ASSERT_TRUE(clear_checkpoints(dir_).has_value());
  EXPECT_FALSE(fs::exists(dir_ / "checkpoints"));

  const fs::path checkpoints = dir_ / "checkpoints";
  fs::create_directories(checkpoints / "a" / "b");
  write(checkpoints / "a" / "b" / "c.json", "{}");
  write(checkpoints / "top.bin", "x");
  const fs::path outside = root_ / "keep";
  fs::create_directory(outside);
  write(outside / "precious", "y");
  // The link must be removed as a link. Following it would delete the file in the outside folder,
  // which the last check reads back.
  fs::create_directory_symlink(outside, checkpoints / "link");
  ASSERT_TRUE(clear_checkpoints(dir_).has_value());
  EXPECT_TRUE(fs::is_directory(checkpoints));
  EXPECT_TRUE(fs::is_empty(checkpoints));
  EXPECT_EQ(read(outside / "precious"), "y");
}

}  // namespace
}  // namespace korvane::config

namespace korvane::config {
namespace {

TEST_F(ProjectScaffold, RemovalNeedsTheExactName) {
  const std::string folder = root_.filename().string();
  EXPECT_EQ(removal_confirmation_name(root_), folder);  // no config.yaml yet
  // A path ending in a slash has an empty filename(), so the name has to be taken from the
  // component before it.
  EXPECT_EQ(removal_confirmation_name(root_.string() + "/"), folder);
  ASSERT_TRUE(scaffold_korvane_dir(dir_).has_value());
  EXPECT_EQ(removal_confirmation_name(root_), folder);  // default config has no repo name

  KorvaneConfig named = default_config();
  named.repo->name = "My App";
  ASSERT_TRUE(write_config_file(dir_, named).has_value());
  // The comparison is exact: a change of case, a trailing space, an empty answer and an unrelated
  // name are each refused.
  for (const char* wrong : {"my app", "My App ", "", "korvane"}) {
    const auto refused = check_removal_confirmation(root_, wrong);
    ASSERT_FALSE(refused.has_value()) << wrong;
    EXPECT_EQ(refused.error(), "Confirmation name does not match. Expected \"My App\"");
  }
  ASSERT_TRUE(check_removal_confirmation(root_, "My App").has_value());
  // Deletion takes only the root and no name, so the confirmation is a separate call made before
  // it.
  ASSERT_TRUE(delete_korvane_dir(root_).has_value());
  EXPECT_FALSE(fs::exists(dir_));
  // A second removal is an error, unlike fs::remove_all, which returns 0 for a path that does not
  // exist.
  EXPECT_EQ(delete_korvane_dir(root_).error(), "Failed to remove .korvane/: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace korvane::config
