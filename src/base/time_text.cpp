// Civil-date arithmetic and the timestamp texts built on it.
#include "base/time_text.h"

#include <charconv>

namespace korvane {
namespace {

// Turns a count since 1970 into text in steps: whole days and the second of the day are split off,
// the days become a civil date, and each number is appended with leading zeros. The RFC 3339 forms
// first split nanoseconds from seconds and add a fraction only when there is one. Divisions that
// may meet negative values round down, so the remainders are never negative.
struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// Plain division rounds toward zero; this rounds down, so -1 by 86400 gives -1, not 0. `b` must
// not be 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 to a date. Eras of 400 years (146097 days) start on
// 1 March, so the leap day falls at the end of each shifted year.
CivilDate civil_from_days(std::int64_t days) {
  const std::int64_t z = days + 719468;  // days since 0000-03-01
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t day_of_era = z - era * 146097;  // [0, 146096]
  // Takes the leap days out before dividing by 365. On the era's last day, 146096 - 100 + 4 - 1 =
  // 145999 gives year 399; without the last term it would be 400.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;                    // [0, 399]
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);  // [0, 365]
  // March to July have 153 days, and the month lengths repeat in that pattern. Day 31 gives (155 +
  // 2) / 153 = 1, April, and the next line gives day 1.
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;                                           // 0 = March
  const auto day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  // January and February belong to the shifted year that began the March before, hence the 1.
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

// The width counts digits without the sign and is a minimum: -5 at width 4 gives "-0005".
void append_padded(std::string& out, std::int64_t value, int width) {
  char digits[24];
  const bool negative = value < 0;
  // Negated as unsigned, since the smallest 64-bit value has no positive counterpart.
  const auto magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
  (void)ec;
  if (negative) out.push_back('-');
  for (auto len = end - digits; len < width; ++len) out.push_back('0');
  out.append(digits, end);
}

// "YYYY-MM-DDTHH:MM:SS" for whole seconds, which may be before 1970.
std::string date_time_text(std::int64_t unix_seconds) {
  // Second -1 falls on day -1 at second 86399, which is 1969-12-31T23:59:59.
  const std::int64_t days = floor_div(unix_seconds, 86400);
  const std::int64_t second_of_day = unix_seconds - days * 86400;
  const CivilDate date = civil_from_days(days);
  std::string out;
  out.reserve(36);
  append_padded(out, date.year, 4);
  out.push_back('-');
  append_padded(out, date.month, 2);
  out.push_back('-');
  append_padded(out, date.day, 2);
  out.push_back('T');
  append_padded(out, second_of_day / 3600, 2);
  out.push_back(':');
  append_padded(out, second_of_day % 3600 / 60, 2);
  out.push_back(':');
  append_padded(out, second_of_day % 60, 2);
  return out;
}

std::string rfc3339(std::chrono::system_clock::time_point time, const char* suffix) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(time.time_since_epoch()).count();
  const std::int64_t seconds = floor_div(since_epoch, 1'000'000'000);
  std::int64_t nanos = since_epoch - seconds * 1'000'000'000;
  std::string out = date_time_text(seconds);
  if (nanos != 0) {
    int width = 9;
    // The shortest of 3, 6 or 9 digits that loses nothing: 5000000 ns becomes 5 and is padded to
    // ".005".
    if (nanos % 1'000'000 == 0) {
      nanos /= 1'000'000;
      width = 3;
    } else if (nanos % 1'000 == 0) {
      nanos /= 1'000;
      width = 6;
    }
    out.push_back('.');
    append_padded(out, nanos, width);
  }
  out += suffix;
  return out;
}

}  // namespace

std::string format_utc_seconds(std::int64_t unix_seconds) {
  // Times before 1970 become 1970-01-01T00:00:00Z here, while the RFC 3339 forms keep them.
  return date_time_text(unix_seconds < 0 ? 0 : unix_seconds) + "Z";
}

std::string now_iso8601() {
  using namespace std::chrono;
  return format_utc_seconds(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

std::string rfc3339_offset(std::chrono::system_clock::time_point time) { return rfc3339(time, "+00:00"); }

std::string rfc3339_z(std::chrono::system_clock::time_point time) { return rfc3339(time, "Z"); }

std::string now_rfc3339_offset() { return rfc3339_offset(std::chrono::system_clock::now()); }

std::string now_rfc3339_z() { return rfc3339_z(std::chrono::system_clock::now()); }

}  // namespace korvane
