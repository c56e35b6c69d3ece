// The default properties of a tracked event and the ISO week of the cohort.
#include "services/telemetry/default_event_properties.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <nlohmann/json.hpp>

#include "services/telemetry/iso_week.h"

namespace korvane::telemetry {
namespace {

using json = nlohmann::json;
using namespace std::chrono;

#if defined(__x86_64__)
// Pins the ISO week text to days at the turn of a year and checks which properties are filled in
// around the ones a caller gave. The architecture is picked here by the preprocessor and the
// kernel release is read with uname while the test runs, so the same expectations hold on each
// machine. The event tests pass a fixed instant, which makes the cohort week a constant.
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#else
constexpr const char* kArch = "unknown";
#endif

// An ISO week belongs to the year of its Thursday. Friday 1 January 2027 shares a week with
// Thursday 31 December 2026, hence week 53 of 2026; Monday 30 December 2024 has its Thursday on 2
// January, hence week 1 of 2025.
TEST(IsoWeek, TheWeekBasedYearFollowsTheThursday) {
  const struct {
    year_month_day day;
    const char* week;
  } cases[] = {
      {2027y / January / 1, "2026-W53"},  // a Friday
      {2027y / January / 3, "2026-W53"},  // a Sunday
      {2027y / January / 4, "2027-W01"},  // a Monday
      {2024y / December / 30, "2025-W01"}, {2025y / January / 16, "2025-W03"},
      {2026y / July / 29, "2026-W31"},     {2020y / December / 31, "2020-W53"},
  };
  for (const auto& c : cases) EXPECT_EQ(iso_week_text(sys_days(c.day)), c.week) << c.week;
  // The time of day must not move the week: one minute before midnight is still that Monday.
  EXPECT_EQ(iso_week_text(sys_days(2027y / January / 4) + hours(23) + minutes(59)), "2027-W01");
}

TEST(DefaultEventProperties, AddsWhatIsMissingAndKeepsWhatTheCallerGave) {
  const auto now = sys_days(2027y / January / 1) + hours(12);
  // A key that is present counts as given whatever its value, so the null tier must stay null.
  json properties = {{"platform", "elsewhere"}, {"tier", nullptr}, {"task_id", "t1"}};
  add_default_event_properties(properties, true, now);
  struct utsname names {};
  ASSERT_EQ(::uname(&names), 0);
  EXPECT_EQ(properties, (json{{"tier", nullptr},
                              {"audience", "b2c"},
                              {"platform", "elsewhere"},
                              {"app_version", "1.3.0"},
                              {"os_version", names.release},
                              {"arch", kArch},
                              {"cohort_week", "2026-W53"},
                              {"is_first_launch_session", true},
                              {"task_id", "t1"}}));

  json plain = json::object();
  add_default_event_properties(plain, false, now);
  EXPECT_EQ(plain["platform"], "linux");
  EXPECT_EQ(plain["tier"], "solo");
  EXPECT_EQ(plain["is_first_launch_session"], false);
  // The eight defaults and nothing else: the nine keys expected above less the caller's task_id.
  EXPECT_EQ(plain.size(), 8u);
}

}  // namespace
}  // namespace korvane::telemetry
