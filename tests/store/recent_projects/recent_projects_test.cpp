// The recent-projects records and store, against a temporary XDG_DATA_HOME.
#include "store/recent_projects/recent_projects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

#include "support/scoped_env.h"

namespace korvane::recent_projects {
namespace {

namespace fs = std::filesystem;

// Checks the recent-projects list from its JSON records up to the menu built from it. The record
// tests work on text alone, while the store tests use real folders and a file below a temporary
// XDG_DATA_HOME, so each starts with no list. Adding and removing return the updated list or an
// error; get_recent_projects returns a plain list, which is empty when the file cannot be used.
// The last test turns such a list into menu entries without touching the disk.
TEST(RecentProjectsRecord, WritesTheFileFormsExactly) {
  EXPECT_EQ(serialize_recent_projects_file({}), "{\n  \"projects\": []\n}");
  const RecentProjectsFile file{{{"C:\\work\\a", "a", "2026-01-02T03:04:05Z"}, {"/r/b", "b", "2026-01-01T00:00:00Z"}}};
  const std::string text = serialize_recent_projects_file(file);
  EXPECT_EQ(text,
            "{\n  \"projects\": [\n    {\n      \"path\": \"C:\\\\work\\\\a\",\n      \"name\": \"a\",\n"
            "      \"openedAt\": \"2026-01-02T03:04:05Z\"\n    },\n    {\n      \"path\": \"/r/b\",\n"
            "      \"name\": \"b\",\n      \"openedAt\": \"2026-01-01T00:00:00Z\"\n    }\n  ]\n}");
  // The written text must parse back to an equal record, including the escaped backslashes of the
  // first path.
  EXPECT_EQ(parse_recent_projects_file(text), file);
  // The list form is a compact bare array, unlike the file form, which is indented and wraps the
  // array in "projects".
  EXPECT_EQ(serialize_recent_project_list(file.projects),
            R"([{"path":"C:\\work\\a","name":"a","openedAt":"2026-01-02T03:04:05Z"},)"
            R"({"path":"/r/b","name":"b","openedAt":"2026-01-01T00:00:00Z"}])");
}

TEST(RecentProjectsRecord, RejectsIncompleteRecordsAndDropsUnknownKeys) {
  // A repeated key and a null are refused as firmly as an absent field. The third row lacks both
  // name-independent fields, path and openedAt, and the message names path.
  const std::pair<const char*, const char*> bad[] = {
      {"{}", "missing field `projects`"},
      {R"({"projects":[{"path":"/a","openedAt":"t"}]})", "missing field `name`"},
      {R"({"projects":[{"name":"a"}]})", "missing field `path`"},
      {R"({"projects":[],"projects":[]})", "duplicate field `projects`"},
      {R"({"projects":[{"path":null,"name":"a","openedAt":"t"}]})", "invalid type: null, expected a string"},
  };
  for (const auto& [text, message] : bad) {
    auto parsed = parse_recent_projects_file(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message, message) << text;
  }
  // Unknown keys are accepted at both levels but have no place in the record, so writing it out
  // again loses "pinned" and "v".
  auto extra =
      parse_recent_projects_file(R"({"projects":[{"path":"/a","name":"a","openedAt":"t","pinned":[1]}],"v":2})");
  ASSERT_TRUE(extra);
  EXPECT_EQ(serialize_recent_project_list(extra->projects), R"([{"path":"/a","name":"a","openedAt":"t"}])");
}

TEST(RecentProjectsName, IsTheLastComponentOrTheWholeText) {
  // A trailing slash or "/." is ignored. The whole text is used where no last name can be taken:
  // for the root, for a path ending in "..", and for a last component that is not valid UTF-8.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/me/repo", "repo"}, {"/home/me/repo/", "repo"}, {"repo", "repo"}, {"/home/me/repo/.", "repo"}, {"/", "/"},
      {"/home/..", "/home/.."},  {"a/\xff", "a/\xff"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(display_name(path), name) << path;
}

// Gives each store test its own data folder by pointing XDG_DATA_HOME into a temporary one, and
// puts the environment back afterwards.
class RecentProjectsStore : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-recent-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The value is copied because the pointer from getenv may no longer be valid after the setenv
    // below.
    if (const char* saved = std::getenv("XDG_DATA_HOME")) saved_ = saved;
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  }
  void TearDown() override {
    // A variable that was unset before is unset again, because an empty value is not the same
    // state.
    if (saved_) {
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(dir_);
  }
  // Creates a real folder, since add_recent_project refuses a path that is not an existing
  // directory.
  std::string project(const std::string& name) {
    fs::create_directories(dir_ / name);
    return (dir_ / name).string();
  }
  fs::path file() const { return dir_ / "data/korvane/recent-projects.json"; }
  std::string file_text() const {
    std::ifstream in(file());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Reduces entries to their paths, so that comparisons do not depend on the time of each add.
  static std::vector<std::string> paths(const std::vector<RecentProject>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.path);
    return out;
  }
  fs::path dir_;
  // Empty when XDG_DATA_HOME was not set before the test.
  std::optional<std::string> saved_;
};

TEST_F(RecentProjectsStore, KeepsTenNewestFirstWithOneEntryPerPath) {
  std::vector<std::string> added;
  // Eleven adds, p0 to p10, are one more than the list keeps: p10 ends in front, p1 is last and p0
  // is gone.
  for (int i = 0; i < 11; ++i) {
    added.push_back(project("p" + std::to_string(i)));
    ASSERT_TRUE(add_recent_project(added.back()));
  }
  auto list = get_recent_projects();
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front().path, added[10]);
  EXPECT_EQ(list.back().path, added[1]);  // the oldest dropped

  // Adding p5 again moves it to the front. Were it counted as a new entry, p5 would appear twice
  // and p1 would be pushed out.
  auto again = add_recent_project(added[5]);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 10u);
  EXPECT_EQ(again->front().path, added[5]);
  EXPECT_EQ(again->front().name, "p5");
  // A time such as 2026-01-02T03:04:05Z has 20 characters: ten for the date, the T, eight for the
  // time and the Z.
  EXPECT_EQ(again->front().opened_at.size(), 20u);
  EXPECT_EQ(*again, get_recent_projects());
  EXPECT_FALSE(fs::exists(file().string() + ".tmp"));
}

// Each add reads and rewrites the whole list: without the file's lock the
// threads' adds overwrite each other and entries go missing.
TEST_F(RecentProjectsStore, TwoThreadsAddingTenProjectsKeepAllTen) {
  const support::ScopedEnv home("HOME", dir_.string());  // the per-user lock folder
  std::vector<std::string> added[2];
  // The folders are made before the threads start. Two times five is exactly the ten entries the
  // list keeps, so a missing one cannot be put down to the limit.
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 5; ++i) added[t].push_back(project("t" + std::to_string(t) + "-" + std::to_string(i)));
  std::thread threads[2];
  for (int t = 0; t < 2; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads[t] = std::thread([&, t] {
      for (const auto& path : added[t]) EXPECT_TRUE(add_recent_project(path));
    });
  }
  for (auto& thread : threads) thread.join();
  // How the two threads' adds interleave is not fixed, so both sides are sorted before they are
  // compared.
  auto kept = paths(get_recent_projects());
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> all = added[0];
  all.insert(all.end(), added[1].begin(), added[1].end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(kept, all);
}

TEST_F(RecentProjectsStore, TreatsPathsAsExactText) {
  const std::string lower = project("repo");
  // On a file system that ignores case this is the same folder as "repo"; the three entries
  // expected below hold either way.
  project("Repo");
  ASSERT_TRUE(add_recent_project(lower));
  ASSERT_TRUE(add_recent_project(dir_.string() + "/Repo"));
  // The trailing slash names the same folder but is different text, so it makes a third entry
  // instead of moving the first.
  ASSERT_TRUE(add_recent_project(lower + "/"));
  EXPECT_EQ(paths(get_recent_projects()), (std::vector<std::string>{lower + "/", dir_.string() + "/Repo", lower}));
}

TEST_F(RecentProjectsStore, RefusesFilesAndMissingFoldersAndChangesNothing) {
  ASSERT_TRUE(add_recent_project(project("kept")));
  const std::string before = file_text();
  std::ofstream(dir_ / "plain.txt") << "x";
  // Covers a regular file, a path that does not exist and an empty path, for which the message
  // ends right after the colon and space.
  for (const std::string& bad : {(dir_ / "plain.txt").string(), (dir_ / "missing").string(), std::string()}) {
    auto added = add_recent_project(bad);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), "Directory does not exist: " + bad);
  }
  EXPECT_EQ(file_text(), before);
}

TEST_F(RecentProjectsStore, ReadsACorruptFileAsEmptyAndReplacesItOnTheNextAdd) {
  // Nothing has been added yet, so the store's folder has to be made here before a broken file can
  // be placed in it.
  fs::create_directories(file().parent_path());
  std::ofstream(file()) << "{\"projects\": [";
  EXPECT_TRUE(get_recent_projects().empty());
  const std::string path = project("fresh");
  ASSERT_TRUE(add_recent_project(path));
  EXPECT_EQ(paths(get_recent_projects()), std::vector<std::string>{path});
}

TEST_F(RecentProjectsStore, ClearAndRemoveRewriteTheList) {
  const std::string a = project("a"), b = project("b");
  ASSERT_TRUE(add_recent_project(a));
  ASSERT_TRUE(add_recent_project(b));
  auto removed = remove_recent_project(a);
  ASSERT_TRUE(removed);
  EXPECT_EQ(paths(*removed), std::vector<std::string>{b});
  // Clearing keeps the file and writes an empty record into it, as the text below shows.
  ASSERT_TRUE(clear_recent_projects());
  EXPECT_EQ(file_text(), "{\n  \"projects\": []\n}");
  EXPECT_TRUE(get_recent_projects().empty());
}

TEST_F(RecentProjectsStore, ReportsAFolderThatCannotBeCreated) {
  // A regular file named "data" makes it impossible to create data/korvane beneath it.
  std::ofstream(dir_ / "data") << "a file where the folder should be";
  auto path = recent_projects_path();
  ASSERT_FALSE(path);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // system's reason open.
  EXPECT_EQ(path.error().rfind("Failed to create app data directory: ", 0), 0u);
  EXPECT_TRUE(get_recent_projects().empty());
}

TEST(OpenRecentMenu, ListsProjectsThenClearOrOnlyTheDisabledPlaceholder) {
  using Kind = OpenRecentEntry::Kind;
  // The placeholder stands alone: with nothing to clear there is no separator and no clear entry.
  EXPECT_EQ(open_recent_entries({}),
            (std::vector<OpenRecentEntry>{{Kind::item, "no-recent", "No Recent Projects", false}}));
  // The entry's id carries the full path after "recent:" and its label is only the name. No folder
  // is made for this path, and the entry is enabled all the same.
  EXPECT_EQ(open_recent_entries({{"/gone/repo", "repo", "t"}}),
            (std::vector<OpenRecentEntry>{{Kind::item, "recent:/gone/repo", "repo", true},
                                          {Kind::separator, "", "", true},
                                          {Kind::item, "clear-recent", "Clear Recent", true}}));
}

}  // namespace
}  // namespace korvane::recent_projects
