// The PATH search over real files with and without the execute bit.
#include "platform/exe_finder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test three real folders, a, b and c, which search_path() joins with colons in that
// order, so a file's folder decides its rank in the search.
class ExeFinder : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-exe-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    for (const char* folder : {"a", "b", "c"}) fs::create_directory(dir_ / folder);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The mode is set after writing, since a file made without owner write could not be filled.
  // permissions() replaces the whole mode and ignores the umask, so the tests get exactly the bits
  // they name.
  void make(const std::string& relative, fs::perms perms) {
    std::ofstream(dir_ / relative) << "#!/bin/sh\n";
    fs::permissions(dir_ / relative, perms);
  }
  std::string search_path() const {
    return (dir_ / "a").string() + ":" + (dir_ / "b").string() + ":" + (dir_ / "c").string();
  }
  fs::path dir_;
};

TEST_F(ExeFinder, TakesTheFirstExecutableRegularFileAlongThePath) {
  make("a/claude", fs::perms::owner_read | fs::perms::owner_write);  // not executable
  // Folders normally carry execute bits as well, so testing those bits alone would take this one
  // for a program.
  fs::create_directory(dir_ / "b/claude");                           // a folder
  make("c/claude", fs::perms::owner_all);
  // Unsuitable entries in a and b are passed over; they do not end the search.
  EXPECT_EQ(find_executable_in("claude", search_path()), dir_ / "c/claude");

  make("b/tool", fs::perms::owner_all);
  make("c/tool", fs::perms::owner_all);
  EXPECT_EQ(find_executable_in("tool", search_path()), dir_ / "b/tool");
}

TEST_F(ExeFinder, FindsNothingForMissingEmptyOrNonExecutableNames) {
  make("a/plain", fs::perms::owner_read);
  EXPECT_EQ(find_executable_in("missing", search_path()), std::nullopt);
  EXPECT_EQ(find_executable_in("", search_path()), std::nullopt);
  EXPECT_EQ(find_executable_in("plain", search_path()), std::nullopt);  // no execute bit, even for root
  EXPECT_EQ(find_executable_in("tool", ""), std::nullopt);
}

TEST_F(ExeFinder, ChecksANameWithASlashAsGiven) {
  make("c/run", fs::perms::owner_all);
  // The search path is empty, so the hit shows that a name with a slash bypasses it.
  EXPECT_EQ(find_executable_in((dir_ / "c/run").string(), ""), dir_ / "c/run");
  // c/run exists below dir_, but a name with a slash is not joined to the search entries.
  EXPECT_EQ(find_executable_in("c/run", search_path()), std::nullopt);  // relative to the working folder
  EXPECT_TRUE(find_executable("sh"));
}

TEST_F(ExeFinder, AnAbsoluteSearchSkipsEmptyAndRelativeEntries) {
  make("a/claude", fs::perms::owner_all);
  make("c/claude", fs::perms::owner_all);
  // The working folder is shared by the whole process, so it is saved here and put back at the
  // end.
  const fs::path saved = fs::current_path();
  fs::current_path(dir_);
  // "", "." and "a" would all find a/claude or ./claude relative to the folder.
  const std::string search = ":.:a:" + (dir_ / "c").string();
  // The empty entry and "." look for claude directly in dir_, where there is none, so "a" is the
  // first hit. The result stays relative, just as the entry was.
  EXPECT_EQ(find_executable_in("claude", search), fs::path("a") / "claude");  // what execvp would run
  EXPECT_EQ(find_absolute_executable_in("claude", search), dir_ / "c/claude");
  EXPECT_EQ(find_absolute_executable_in("claude", ":.:a"), std::nullopt);
  // The file exists relative to the working folder, but the absolute form does not accept a
  // relative name with a slash.
  EXPECT_EQ(find_absolute_executable_in("a/claude", search), std::nullopt);
  fs::current_path(saved);
}

}  // namespace
}  // namespace korvane::platform
