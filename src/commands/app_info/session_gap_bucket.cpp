// The session gap counted between local calendar dates, not in 24-hour spans:
// 23:59 and 00:01 the next morning are a day apart.
#include "commands/app_info/session_gap_bucket.h"

#include "platform/local_date.h"

namespace korvane::commands {

std::optional<std::string_view> session_gap_bucket(std::chrono::system_clock::time_point now,
                                                   std::optional<std::chrono::system_clock::time_point> previous) {
  if (!previous) return std::nullopt;
  const auto days = (platform::local_date(now) - platform::local_date(*previous)).count();
  if (days <= 0) return "same_day";
  if (days == 1) return "1_day";
  if (days <= 7) return "2-7_days";
  if (days <= 30) return "8-30_days";
  return "31_plus_days";
}

}  // namespace korvane::commands
