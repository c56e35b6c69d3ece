// Timestamp texts: calendar edges, fraction widths, a cross-check of the date
// arithmetic, and reading RFC 3339 date-times back.
#include "base/time_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "base/rfc3339_instant.h"

namespace korvane {
namespace {

using std::chrono::system_clock;

// "YYYY-MM-DDTHH:MM:SS" followed by an optional fraction of 3, 6 or 9 digits and then `suffix`.
bool has_timestamp_form(std::string_view text, std::string_view suffix) {
  // Each 'd' stands for one digit and each other character for itself, which makes the fixed part
  // 19 characters long.
  constexpr std::string_view kPattern = "dddd-dd-ddTdd:dd:dd";
  // The length test has to come first: it keeps the indexing below in range and the subtraction
  // that measures the fraction from wrapping around.
  if (text.size() < kPattern.size() + suffix.size() || !text.ends_with(suffix)) return false;
  for (std::size_t i = 0; i < kPattern.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return false;
  }
  // What lies between the fixed part and the suffix. "2026-12-15T03:04:05.120+00:00" has 29
  // characters, so 29 - 19 - 6 leaves the four of ".120".
  std::string_view fraction = text.substr(kPattern.size(), text.size() - kPattern.size() - suffix.size());
  if (fraction.empty()) return true;
  if (fraction[0] != '.') return false;
  fraction.remove_prefix(1);
  // A lone dot leaves nothing after the prefix is removed, and width 0 is refused here.
  const bool width_ok = fraction.size() == 3 || fraction.size() == 6 || fraction.size() == 9;
  return width_ok && fraction.find_first_not_of("0123456789") == std::string_view::npos;
}

TEST(FormatUtcSeconds, CalendarEdges) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  };
  // Negative counts are held at the epoch, down to the smallest integer. Above year 9999 the year
  // simply grows wider, so these texts stop sorting in time order there.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1970-01-01T00:00:00Z"},
      {std::numeric_limits<std::int64_t>::min(), "1970-01-01T00:00:00Z"},
      {86399, "1970-01-01T23:59:59Z"},
      {86400, "1970-01-02T00:00:00Z"},
      {951825600, "2000-02-29T12:00:00Z"},  // century divisible by 400: leap
      {1709251199, "2024-02-29T23:59:59Z"},
      {1709251200, "2024-03-01T00:00:00Z"},
      {4107542399, "2100-02-28T23:59:59Z"},  // century not divisible by 400: no leap day
      {4107542400, "2100-03-01T00:00:00Z"},
      {1797303845, "2026-12-15T03:04:05Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
      {253402300800, "10000-01-01T00:00:00Z"},
      {std::numeric_limits<std::int64_t>::max(), "292277026596-12-04T15:30:07Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_utc_seconds(c.seconds), c.text) << c.seconds;
}

// Every day over several 400-year eras agrees with the standard calendar.
TEST(FormatUtcSeconds, AgreesWithStandardCalendarDayByDay) {
  using namespace std::chrono;
  // Both bounds count days from 1970-01-01, so the first is 0 and the loop below includes the
  // last.
  const std::int64_t first = sys_days{year{1970} / January / 1}.time_since_epoch().count();
  const std::int64_t last = sys_days{year{3300} / December / 31}.time_since_epoch().count();
  char expected[32];
  for (std::int64_t d = first; d <= last; ++d) {
    const year_month_day ymd{sys_days{days{d}}};
    std::snprintf(expected, sizeof expected, "%04d-%02u-%02uT00:00:00Z", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    // Whole multiples of 86400 fall on midnight, hence the fixed time in the expected text. The
    // assertion ends the test at the first wrong day, as one slip in the date arithmetic would
    // otherwise be reported for nearly every day after it.
    ASSERT_EQ(format_utc_seconds(d * 86400), expected) << "day " << d;
  }
}

// The fraction has 0, 3, 6 or 9 digits, the fewest of these that lose nothing: 120 ms gives
// ".120", while 123400 us needs six digits and keeps its closing zeros as ".123400".
TEST(Rfc3339, FractionUsesFewestExactDigits) {
  using namespace std::chrono;
  const auto base = system_clock::time_point{seconds{1797303845}};
  struct Case {
    nanoseconds fraction;
    const char* offset_text;
  };
  const Case cases[] = {
      {nanoseconds{0}, "2026-12-15T03:04:05+00:00"},
      {milliseconds{120}, "2026-12-15T03:04:05.120+00:00"},
      {milliseconds{1}, "2026-12-15T03:04:05.001+00:00"},
      {microseconds{1}, "2026-12-15T03:04:05.000001+00:00"},
      {microseconds{123400}, "2026-12-15T03:04:05.123400+00:00"},
      {nanoseconds{1}, "2026-12-15T03:04:05.000000001+00:00"},
      {nanoseconds{999999999}, "2026-12-15T03:04:05.999999999+00:00"},
  };
  for (const auto& c : cases) {
    // The clock's own tick may be coarser than a nanosecond, so the conversion must be explicit.
    // On such a clock the 1 ns case would be cut to zero and not match its text.
    const auto at = base + duration_cast<system_clock::duration>(c.fraction);
    EXPECT_EQ(rfc3339_offset(at), c.offset_text);
    std::string z = c.offset_text;
    // "+00:00" is six characters long; swapping it for "Z" lets one table check both spellings.
    z.replace(z.size() - 6, 6, "Z");
    EXPECT_EQ(rfc3339_z(at), z);
  }
}

// One millisecond before the epoch is second -1 plus 999 ms. Rounding toward zero would give
// second 0 and a negative fraction. Unlike format_utc_seconds, this path does not hold early times
// at the epoch.
TEST(Rfc3339, BeforeEpochKeepsFractionPositive) {
  using namespace std::chrono;
  const auto at = system_clock::time_point{} - milliseconds{1};
  EXPECT_EQ(rfc3339_z(at), "1969-12-31T23:59:59.999Z");
}

TEST(NowTexts, HaveTheirForms) {
  const auto whole = now_iso8601();
  // 20 characters are the 19 fixed ones and the "Z", so this text carries no fraction.
  EXPECT_TRUE(has_timestamp_form(whole, "Z") && whole.size() == 20) << whole;
  const auto offset = now_rfc3339_offset();
  EXPECT_TRUE(has_timestamp_form(offset, "+00:00")) << offset;
  const auto z = now_rfc3339_z();
  EXPECT_TRUE(has_timestamp_form(z, "Z")) << z;
}

TEST(ParseRfc3339, AnyOffsetAndFraction) {
  using namespace std::chrono;
  // The offset is taken away to reach UTC: 04:04:05+01:00 and 02:34:05-00:30 both come to
  // 03:04:05.
  const auto base = sys_days(year(2026) / 1 / 2) + hours(3) + minutes(4) + seconds(5);
  struct Case {
    const char* text;
    std::optional<sys_time<nanoseconds>> expected;
  };
  // A missing offset, a dot without digits and a day the month lacks are all refused. The year
  // 9999 is well formed, but a 64-bit count of nanoseconds since 1970 ends in 2262, so it must
  // give nothing rather than wrap around.
  for (const auto& c :
       {Case{"2026-01-02T03:04:05Z", base}, Case{"2026-01-02T03:04:05+00:00", base},
        Case{"2026-01-02T04:04:05+01:00", base}, Case{"2026-01-02T02:34:05-00:30", base},
        Case{"2026-01-02T03:04:05.25Z", base + milliseconds(250)}, Case{"2026-01-02T03:04:05", std::nullopt},
        Case{"2026-02-30T00:00:00Z", std::nullopt}, Case{"yesterday", std::nullopt},
        Case{"9999-01-01T00:00:00Z", std::nullopt}, Case{"2026-01-02T03:04:05.Z", std::nullopt}}) {
    EXPECT_EQ(parse_rfc3339(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace korvane
