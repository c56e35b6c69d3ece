// ISO week dates.
#include "services/telemetry/iso_week.h"

#include <cstdio>

namespace korvane::telemetry {

std::string iso_week_text(std::chrono::sys_days day) {
  using namespace std::chrono;
  // The Thursday of the day's week decides the year the week belongs to.
  const unsigned weekday_from_monday = weekday(day).iso_encoding() - 1;
  const sys_days thursday = day - days(weekday_from_monday) + days(3);
  const year week_year = year_month_day(thursday).year();
  const sys_days first_of_year = sys_days(week_year / January / 1);
  const long week = (thursday - first_of_year).count() / 7 + 1;
  char text[32];
  std::snprintf(text, sizeof text, "%d-W%02ld", static_cast<int>(week_year), week);
  return text;
}

std::string iso_week_text(std::chrono::system_clock::time_point instant) {
  return iso_week_text(std::chrono::floor<std::chrono::days>(instant));
}

}  // namespace korvane::telemetry
