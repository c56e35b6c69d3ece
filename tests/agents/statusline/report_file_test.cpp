// The temporary file and rename of a stored report, names planted beforehand, and the
// clean-up after failures.
#include "agents/statusline/report_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "support/folder_names.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::statusline {
namespace {

namespace fs = std::filesystem;

using support::names_in;

TEST(StoreContextReport, WritesAndReplacesTheFinalFileLeavingNoTemporary) {
  support::TempFolder temp;
  ASSERT_TRUE(store_context_report(temp.path(), "s1", "{\"n\":1}"));
  ASSERT_TRUE(store_context_report(temp.path(), "s1", "{\"n\":2}"));
  EXPECT_EQ(support::read_text(temp.path() / "s1.json"), "{\"n\":2}");
  EXPECT_EQ(names_in(temp.path()), std::set<std::string>{"s1.json"});
}

// Links and folders planted at the names an earlier build used (".<id>.<pid>.tmp") or
// at any other name stay as they are, and so does what they point at.
TEST(StoreContextReport, PlantedNamesAreNeverWrittenThrough) {
  support::TempFolder temp;
  const fs::path victim = temp.path() / "victim.txt";
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, temp.path() / ".s1.7.tmp");
  fs::create_symlink(temp.path() / "made-by-link.txt", temp.path() / ".s1.7..tmp");
  fs::create_directories(temp.path() / ".s1.tmp" / "inner");
  ASSERT_TRUE(store_context_report(temp.path(), "s1", "old"));
  ASSERT_TRUE(store_context_report(temp.path(), "s1", "new"));

  EXPECT_EQ(support::read_text(victim), "precious");
  EXPECT_FALSE(fs::exists(temp.path() / "made-by-link.txt"));
  EXPECT_FALSE(fs::is_symlink(temp.path() / "s1.json"));
  EXPECT_EQ(support::read_text(temp.path() / "s1.json"), "new");
  EXPECT_EQ(names_in(temp.path()),
            (std::set<std::string>{".s1.7.tmp", ".s1.7..tmp", ".s1.tmp", "s1.json", "victim.txt"}));
  EXPECT_TRUE(fs::is_directory(temp.path() / ".s1.tmp" / "inner"));
}

// The shared atomic writer's rules: a report file the builder narrowed stays
// narrowed, and a write leaves only the temporary names every watcher passes over.
TEST(StoreContextReport, AReplacedReportKeepsItsNarrowedMode) {
  support::TempFolder temp;
  ASSERT_TRUE(store_context_report(temp.path(), "s1", "old"));
  fs::permissions(temp.path() / "s1.json", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(store_context_report(temp.path(), "s1", "new"));
  EXPECT_EQ(support::read_text(temp.path() / "s1.json"), "new");
  EXPECT_EQ(fs::status(temp.path() / "s1.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(StoreContextReport, FailedRenameRemovesTheTemporary) {
  support::TempFolder temp;
  // A non-empty folder at the final path cannot be replaced by a file (root or not).
  fs::create_directories(temp.path() / "s1.json" / "kept");
  ASSERT_FALSE(store_context_report(temp.path(), "s1", "new"));
  EXPECT_EQ(names_in(temp.path()), std::set<std::string>{"s1.json"});
  EXPECT_TRUE(fs::is_directory(temp.path() / "s1.json" / "kept"));
}

TEST(StoreContextReport, MissingFolderFails) {
  support::TempFolder temp;
  EXPECT_FALSE(store_context_report(temp.path() / "absent", "s1", "x"));
  EXPECT_FALSE(fs::exists(temp.path() / "absent"));
}

}  // namespace
}  // namespace korvane::statusline
