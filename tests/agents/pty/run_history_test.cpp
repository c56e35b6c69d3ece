// The run terminal's output history: bounded at its limit by dropping the
// oldest bytes, whatever the sizes of the chunks and however often the ring
// wraps; every byte value is kept as it came. Its room grows with what was
// written, so a session that said little holds little.
#include "agents/pty/run_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::pty {
namespace {

// Bytes 0..255 over and over, so an offset shows in the contents.
std::string pattern(std::size_t size, std::size_t from = 0) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((from + i) % 251);
  return bytes;
}

TEST(RunHistory, KeepsTheLastBytesUpToItsLimit) {
  struct Case {
    const char* name;
    std::vector<std::size_t> chunks;
    std::size_t kept;
  };
  const Case cases[] = {
      {"exactly the limit stays whole", {kRunHistoryLimit}, kRunHistoryLimit},
      {"the limit in reads of 4096", std::vector<std::size_t>(64, 4096), kRunHistoryLimit},
      {"one byte more drops the oldest", {kRunHistoryLimit, 1}, kRunHistoryLimit},
      {"300,000 bytes in reads of 4096 and a rest",
       [] {
         std::vector<std::size_t> reads(73, 4096);
         reads.push_back(300000 - 73 * 4096);
         return reads;
       }(),
       kRunHistoryLimit},
      {"one chunk larger than the limit", {300000}, kRunHistoryLimit},
      {"little output", {5, 0, 7}, 12},
      {"nothing", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunHistory history;
    std::size_t written = 0;
    for (auto size : c.chunks) {
      history.append(pattern(size, written));
      written += size;
    }
    EXPECT_EQ(history.contents(), pattern(c.kept, written - c.kept));
  }
}

TEST(RunHistory, WrapsAroundASmallRingAnyNumberOfTimes) {
  RunHistory history(7);
  std::string all;
  for (std::size_t size : {3, 5, 1, 7, 2, 9, 4, 6, 0, 11, 1}) {
    std::string chunk = pattern(size, all.size());
    all += chunk;
    history.append(chunk);
    const std::size_t kept = std::min<std::size_t>(all.size(), 7);
    ASSERT_EQ(history.contents(), all.substr(all.size() - kept)) << "after " << all.size() << " bytes";
  }
}

// An agent that says a line and is stopped holds a few kilobytes, not the whole limit: the
// terminal manager keeps sixteen ended histories, and a ring of the limit each was 4 MB.
TEST(RunHistory, ItsRoomGrowsWithWhatWasWrittenUpToTheLimit) {
  RunHistory history;
  EXPECT_EQ(history.room(), 0u);
  history.append(pattern(30));
  EXPECT_EQ(history.room(), 4096u);
  std::size_t written = 30;
  for (std::size_t size : {5000, 20000, 70000}) {
    history.append(pattern(size, written));
    written += size;
    EXPECT_GE(history.room(), written);
    EXPECT_LE(history.room(), 2 * written) << "after " << written << " bytes";
    EXPECT_EQ(history.contents(), pattern(written));
  }
  for (int read = 0; read < 80; ++read) {
    history.append(pattern(4096, written));
    written += 4096;
  }
  EXPECT_EQ(history.room(), kRunHistoryLimit);
  EXPECT_EQ(history.contents(), pattern(kRunHistoryLimit, written - kRunHistoryLimit));
}

}  // namespace
}  // namespace korvane::pty
