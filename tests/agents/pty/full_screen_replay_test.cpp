// An agent's replay keeps its last full screen: the exits of the alternate buffer go,
// every other byte stays, also sequences that only look like one.
#include "agents/pty/full_screen_replay.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::pty {
namespace {

struct Case {
  const char* what;
  std::string given;
  std::string replayed;
};

TEST(FullScreenReplay, TakesOutOnlyTheAlternateBuffersExits) {
  const Case cases[] = {
      {"the agent CLI's end", "\x1b[?1049hthe screen\x1b[?25h\x1b[?1049l\r\nResume",
       "\x1b[?1049hthe screen\x1b[?25h\r\nResume"},
      {"the older forms", "a\x1b[?1047lb\x1b[?47lc", "abc"},
      {"one of several modes", "\x1b[?25;1049;1004l", "\x1b[?25;1004l"},
      {"the exit last of several", "\x1b[?1000;1049l", "\x1b[?1000l"},
      {"an entry stays", "\x1b[?1049h", "\x1b[?1049h"},
      {"another mode's reset", "\x1b[?2004l\x1b[?10490l", "\x1b[?2004l\x1b[?10490l"},
      {"cut short at the end", "screen\x1b[?1049", "screen\x1b[?1049"},
      {"an intro with no mode", "\x1b[?\x1b[?1049lx", "\x1b[?x"},
      {"no sequence at all", std::string("plain \0 bytes", 13), std::string("plain \0 bytes", 13)},
  };
  for (const auto& [what, given, replayed] : cases) EXPECT_EQ(without_full_screen_exits(given), replayed) << what;
}

}  // namespace
}  // namespace korvane::pty
