// Local dates through localtime_r; the zone is read again on each call, so a
// changed TZ counts at once.
#include "platform/local_date.h"

#include <time.h>

namespace korvane::platform {

std::chrono::sys_days local_date(std::chrono::system_clock::time_point instant) {
  const time_t seconds = std::chrono::system_clock::to_time_t(instant);
  ::tzset();
  struct tm local {};
  if (::localtime_r(&seconds, &local) == nullptr) return std::chrono::floor<std::chrono::days>(instant);
  return std::chrono::sys_days(std::chrono::year(local.tm_year + 1900) / std::chrono::month(local.tm_mon + 1) /
                               std::chrono::day(local.tm_mday));
}

}  // namespace korvane::platform
