// The port file holds the MCP token: it is written in place with mode 0600, and a
// repository that commits a link or a folder at its place cannot redirect it.
#include "agents/mcp_config/port_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::agent_mcp_config {
namespace {

namespace fs = std::filesystem;

using support::read_text;
using support::write_text;

unsigned permission_bits(const fs::path& path) {
  struct stat status {};
  ::lstat(path.c_str(), &status);
  return status.st_mode & 07777;
}

TEST(PortFile, ANewFileHoldsPortLineFeedAndTokenPrivately) {
  support::TempFolder folder;
  ASSERT_TRUE(write_port_file(folder.path(), 4242, "abc123"));
  EXPECT_EQ(read_text(folder.path() / ".mcp-port"), "4242\nabc123");
  EXPECT_EQ(permission_bits(folder.path() / ".mcp-port"), 0600u);
}

TEST(PortFile, AnOlderWiderFileIsNarrowedAndTruncated) {
  support::TempFolder folder;
  const fs::path file = folder.path() / ".mcp-port";
  write_text(file, "a much longer text than the new content\nwith a second line");
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(write_port_file(folder.path(), 7, "t"));
  EXPECT_EQ(read_text(file), "7\nt");
  EXPECT_EQ(permission_bits(file), 0600u);
}

TEST(PortFile, ALinkCommittedAtItsPlaceIsNeverFollowedNorReplaced) {
  support::TempFolder folder;
  const fs::path outside = folder.path() / "bashrc";
  write_text(outside, "export PATH=/usr/bin\n");
  const fs::path korvane = folder.path() / "repo" / ".korvane";
  fs::create_directories(korvane);
  fs::create_symlink(outside, korvane / ".mcp-port");

  auto written = write_port_file(korvane, 4242, "secret-token");
  EXPECT_FALSE(written);
  EXPECT_EQ(read_text(outside), "export PATH=/usr/bin\n");
  EXPECT_TRUE(fs::is_symlink(korvane / ".mcp-port"));
}

TEST(PortFile, AFolderOrAPipeAtItsPlaceIsRefused) {
  support::TempFolder folder;
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"pipe", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path korvane = folder.path() / c.what;
    fs::create_directories(korvane);
    c.make(korvane / ".mcp-port");
    auto written = write_port_file(korvane, 1, "t");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("Failed to write .mcp-port: "), std::string::npos) << written.error();
  }
}

}  // namespace
}  // namespace korvane::agent_mcp_config
