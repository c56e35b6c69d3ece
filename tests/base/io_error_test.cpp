// I/O error text: the system's message followed by the error number.
#include "base/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

namespace korvane {
namespace {

// Passes io_error_text plain error numbers and std::error_code values from both the system and the
// generic category, and expects one form from all. For 99999 only the ending is compared, since
// the wording for unknown numbers differs between systems.
TEST(IoErrorText, MessageThenOsErrorNumber) {
  EXPECT_EQ(io_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(io_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(io_error_text(std::error_code(EISDIR, std::system_category())), "Is a directory (os error 21)");
  EXPECT_EQ(io_error_text(std::make_error_code(std::errc::no_space_on_device)),
            "No space left on device (os error 28)");
  const std::string unknown = io_error_text(99999);
  EXPECT_TRUE(unknown.ends_with(" (os error 99999)")) << unknown;
}

}  // namespace
}  // namespace korvane
