// Strict base64 and the attachments written for pasted images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pipeline/stage_pipeline/creation/task_attachments.h"

namespace korvane::creation {
namespace {

namespace fs = std::filesystem;

// Checks how pasted images, given as base64 text with or without a data header, become numbered
// files in an attachments folder and Markdown lines that link to them. The name helpers are tested
// on their own; write_task_attachments runs against a temporary folder made for each test, where
// its files and errors can be inspected.
TEST(AttachmentNames, ExtensionFromHeaderAndZeroFilledNumbers) {
  EXPECT_EQ(image_extension("data:image/jpeg;base64"), "jpg");
  EXPECT_EQ(image_extension("data:image/jpg;base64"), "jpg");
  EXPECT_EQ(image_extension("data:image/gif;base64"), "gif");
  EXPECT_EQ(image_extension("data:image/webp;base64"), "webp");
  // A type without an extension of its own falls back to png.
  EXPECT_EQ(image_extension("data:image/svg+xml;base64"), "png");
  EXPECT_EQ(image_extension("data:image/png;base64"), "png");
  EXPECT_EQ(attachment_file_name(1, "png"), "img-001.png");
  EXPECT_EQ(attachment_file_name(12, "jpg"), "img-012.jpg");
  // Three digits is a minimum width, so larger numbers are not cut.
  EXPECT_EQ(attachment_file_name(1000, "gif"), "img-1000.gif");
}

class AttachmentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer.
    std::string pattern = (fs::path(::testing::TempDir()) / "korvane-attach-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
};

TEST_F(AttachmentsTest, EmptyEntriesTakeNoNumber) {
  // The empty first entry is skipped without using up a number, so the jpeg becomes image 1. The
  // last text has no header and is stored as png; "Zm8=" decodes to "fo".
  const auto lines = write_task_attachments(folder_, {"", "data:image/jpeg;base64,Zm9v", "Zm8="});
  ASSERT_TRUE(lines) << lines.error();
  EXPECT_EQ(*lines,
            (std::vector<std::string>{"![image-1](attachments/img-001.jpg)", "![image-2](attachments/img-002.png)"}));
  EXPECT_EQ(read(folder_ / "attachments/img-001.jpg"), "foo");
  EXPECT_EQ(read(folder_ / "attachments/img-002.png"), "fo");
}

TEST_F(AttachmentsTest, OnlyEmptyTextsCreateNoFolder) {
  const auto lines = write_task_attachments(folder_, {"", ""});
  ASSERT_TRUE(lines) << lines.error();
  EXPECT_TRUE(lines->empty());
  // The folder is not created ahead of time, only when there is an image to store.
  EXPECT_FALSE(fs::exists(folder_ / "attachments"));
}

TEST_F(AttachmentsTest, ADecodeErrorStopsAfterTheImagesBefore) {
  // "Zm9" lacks the padding that strict decoding requires. Images are handled one by one: the
  // first file stays on disk, and the third is not reached although it is valid.
  const auto lines =
      write_task_attachments(folder_, {"data:image/png;base64,Zm9v", "data:image/png;base64,Zm9", "Zm9v"});
  ASSERT_FALSE(lines);
  EXPECT_TRUE(lines.error().starts_with("Failed to decode image 2: ")) << lines.error();
  EXPECT_TRUE(fs::exists(folder_ / "attachments/img-001.png"));
  EXPECT_FALSE(fs::exists(folder_ / "attachments/img-002.png"));
  EXPECT_FALSE(fs::exists(folder_ / "attachments/img-003.png"));
}

TEST_F(AttachmentsTest, AFolderInTheWayIsAWriteError) {
  // A directory that is not empty stands where the file should go, so the file can neither be
  // opened for writing nor renamed into place.
  fs::create_directories(folder_ / "attachments/img-001.png/inner");
  const auto lines = write_task_attachments(folder_, {"Zm9v"});
  ASSERT_FALSE(lines);
  EXPECT_TRUE(lines.error().starts_with("Failed to write attachment img-001.png: ")) << lines.error();
}

}  // namespace
}  // namespace korvane::creation
