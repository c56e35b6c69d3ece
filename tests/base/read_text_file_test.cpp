// The shared whole-file reader against what a repository can hold in place of a file:
// links, FIFOs, folders, devices and files past the size limit.
#include "base/read_text_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLoop = "Too many levels of symbolic links (os error 40)";

class ReadTextFileTest : public testing::Test {
 protected:
  fs::path at(const char* name) const { return folder_.path() / name; }
  support::TempFolder folder_;
};

TEST_F(ReadTextFileTest, AFileReadsWholeUpToItsLimitAndALinkOnlyWhenAskedFor) {
  support::write_text(at("real.txt"), "line\n");
  fs::create_symlink(at("real.txt"), at("link.txt"));
  EXPECT_EQ(read_text_file(at("real.txt")).value_or("?"), "line\n");
  EXPECT_EQ(read_text_file(at("real.txt"), {.max_bytes = 5}).value_or("?"), "line\n");
  EXPECT_EQ(read_text_file(at("link.txt")).error(), kLoop);
  EXPECT_EQ(read_text_file(at("link.txt"), {.links = FileLinks::followed}).value_or("?"), "line\n");
  EXPECT_EQ(read_text_file(at("none")).error(), "No such file or directory (os error 2)");
}

// An editor's save may open the file with a byte-order mark; only that one is no text.
TEST_F(ReadTextFileTest, ALeadingByteOrderMarkIsDroppedFromTheText) {
  support::write_text(at("saved.json"), "\xEF\xBB\xBF{}\n");
  support::write_text(at("twice.txt"), "\xEF\xBB\xBF\xEF\xBB\xBFx\n\xEF\xBB\xBFy");
  EXPECT_EQ(read_text_file(at("saved.json")).value_or("?"), "{}\n");
  EXPECT_EQ(read_text_file(at("twice.txt")).value_or("?"), "\xEF\xBB\xBFx\n\xEF\xBB\xBFy");
  EXPECT_EQ(read_file_bytes(at("saved.json")).value_or("?"), "\xEF\xBB\xBF{}\n") << "bytes stay as they are";
}

// Each would have been read without end, blocked for a writer, or read as a folder.
TEST_F(ReadTextFileTest, WhatIsNoRegularFileIsRefusedWithoutBlockingOrGrowing) {
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  fs::create_directory(at("folder"));
  fs::create_symlink("/dev/zero", at("zero"));
  fs::create_symlink(at("fifo"), at("fifo-link"));
  struct Case {
    const char* name;
    FileLinks links;
    std::string error;
  };
  const Case cases[] = {
      {"zero", FileLinks::refused, kLoop},
      {"zero", FileLinks::followed, "zero is not a regular file"},
      {"fifo", FileLinks::refused, "fifo is not a regular file"},
      {"fifo-link", FileLinks::followed, "fifo-link is not a regular file"},
      {"folder", FileLinks::refused, "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_text_file(at(c.name), {.links = c.links}).error(), c.error);
    EXPECT_EQ(read_file_bytes(at(c.name), {.links = c.links}).error(), c.error);
  }
  EXPECT_EQ(read_file_bytes("/dev/zero", {.links = FileLinks::followed}).error(), "zero is not a regular file");
  EXPECT_EQ(read_regular_file(at("fifo")).error().kind, FileReadFailure::Kind::not_regular);
  EXPECT_EQ(read_regular_file(at("zero")).error().error_number, ELOOP);
}

TEST_F(ReadTextFileTest, AFilePastItsLimitIsRefusedByName) {
  support::write_text(at("config.yaml"), "");
  fs::resize_file(at("config.yaml"), file_limits::config + 1);  // sparse: nothing is written
  support::write_text(at("exact"), "");
  fs::resize_file(at("exact"), file_limits::config);
  EXPECT_EQ(read_text_file(at("config.yaml"), {.max_bytes = file_limits::config}).error(),
            "config.yaml is larger than 1 MiB");
  EXPECT_EQ(read_file_bytes(at("config.yaml")).value_or("").size(), file_limits::config + 1);
  EXPECT_EQ(read_file_bytes(at("exact"), {.max_bytes = file_limits::config}).value_or("").size(), file_limits::config);
  EXPECT_EQ(read_regular_file(at("config.yaml"), {.max_bytes = 1}).error().kind, FileReadFailure::Kind::too_large);
}

// /proc files are regular files that claim no size: only the bounded read can stop them,
// as it stops a file that grows while it is read.
TEST_F(ReadTextFileTest, AFileLongerThanItsClaimedSizeStopsOnePastTheLimit) {
  auto read = read_regular_file("/proc/self/maps", {.max_bytes = 16, .links = FileLinks::followed});
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().cause, "maps is larger than 16 bytes");
}

TEST(ByteSizeText, NamesALimitInItsLargestWholeUnit) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {1, "1 byte"}, {16, "16 bytes"}, {1536, "1536 bytes"}, {4096, "4 KiB"}, {kMiB, "1 MiB"}, {128 * kMiB, "128 MiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(byte_size_text(bytes), text);
}

}  // namespace
}  // namespace korvane
