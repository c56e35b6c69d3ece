// Where the window starts: an RFC 3339 time older than seven days becomes the
// floor with the offset +00:00; every other text goes to git unchanged.
#include <gtest/gtest.h>

#include <chrono>

#include "base/rfc3339_instant.h"
#include "knowledge/morning_briefing/briefing_window.h"

namespace korvane::morning_briefing {
namespace {

using namespace std::chrono;

// 2026-12-17T06:00:00.250Z, so the floor carries a fraction.
const system_clock::time_point kNow = sys_days{year{2026} / 12 / 17} + hours(6) + milliseconds(250);

TEST(BriefingWindow, AnOlderTimeBecomesTheFloorAndEveryOtherTextIsKept) {
  const std::string floor = "2026-12-10T06:00:00.250+00:00";
  struct Case {
    const char* since;
    std::string expected;
  } cases[] = {
      {"2026-11-17T06:00:00Z", floor},                           // 30 days back
      {"2026-12-10T07:00:00.249+01:00", floor},                  // a millisecond before the floor
      {"2026-12-10T06:00:00.250Z", "2026-12-10T06:00:00.250Z"},  // the floor itself is not earlier
      {"2026-12-10T08:00:00.25+02:00", "2026-12-10T08:00:00.25+02:00"},
      {"2026-12-17T05:00:00Z", "2026-12-17T05:00:00Z"},  // one hour back
      {"2026-12-17T07:00:00+02:00", "2026-12-17T07:00:00+02:00"},
      {"2030-01-01T00:00:00Z", "2030-01-01T00:00:00Z"},  // the future
      {"yesterday", "yesterday"},
      {"", ""},
      {"2026-11-17", "2026-11-17"},                // a date alone is no date-time
      {"2026-11-17T06:00Z", "2026-11-17T06:00Z"},  // nor one without seconds
  };
  for (const auto& c : cases) EXPECT_EQ(briefing_window_start(c.since, kNow), c.expected) << c.since;
}

TEST(BriefingWindow, TheFloorIsSevenDaysBeforeTheCallInTheReplyForm) {
  const system_clock::time_point whole = sys_days{year{2026} / 12 / 17} + hours(6);
  EXPECT_EQ(briefing_window_start("2020-01-01T00:00:00Z", whole), "2026-12-10T06:00:00+00:00");
  const std::string floor = briefing_window_start("2020-01-01T00:00:00Z", kNow);
  EXPECT_EQ(parse_rfc3339(floor), kNow - seconds(604800));
}

}  // namespace
}  // namespace korvane::morning_briefing
