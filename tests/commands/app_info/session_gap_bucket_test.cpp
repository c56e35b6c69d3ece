// The session gap buckets by local calendar date, in two time zones.
#include "commands/app_info/session_gap_bucket.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace korvane::commands {
namespace {

using namespace std::chrono;

system_clock::time_point at(int day, int hour, int minute) {
  return sys_days(year(2026) / December / day) + hours(hour) + minutes(minute);
}

TEST(SessionGapBucket, CountsLocalCalendarDays) {
  support::ScopedEnv zone("TZ", "UTC0");
  const auto now = at(31, 0, 1);
  const struct {
    system_clock::time_point previous;
    const char* bucket;
  } cases[] = {
      {at(30, 23, 59), "1_day"},
      {at(31, 0, 0), "same_day"},
      {at(31, 9, 0), "same_day"},  // later than now
      {at(29, 0, 2), "2-7_days"},
      {at(24, 0, 0), "2-7_days"},
      {at(23, 23, 59), "8-30_days"},
      {at(1, 0, 0), "8-30_days"},
      {sys_days(year(2026) / November / 30) + hours(12), "31_plus_days"},
  };
  for (const auto& c : cases) EXPECT_EQ(session_gap_bucket(now, c.previous), c.bucket);
  EXPECT_EQ(session_gap_bucket(now, std::nullopt), std::nullopt);
}

TEST(SessionGapBucket, UsesTheMachinesTimeZone) {
  // 21:59 and 22:01 UTC are one day in UTC, and 23:59 and 00:01 two hours east.
  {
    support::ScopedEnv zone("TZ", "UTC0");
    EXPECT_EQ(session_gap_bucket(at(14, 22, 1), at(14, 21, 59)), "same_day");
  }
  support::ScopedEnv zone("TZ", "EAST-2");
  EXPECT_EQ(session_gap_bucket(at(14, 22, 1), at(14, 21, 59)), "1_day");
}

}  // namespace
}  // namespace korvane::commands
