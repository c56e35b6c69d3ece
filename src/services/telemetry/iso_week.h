// The ISO 8601 week of a date, as the cohort properties name it ("2026-W53").
#pragma once

#include <chrono>
#include <string>

namespace korvane::telemetry {

// Weeks start on Monday and week 1 holds the year's first Thursday, so the
// week-based year differs from the calendar year around New Year.
std::string iso_week_text(std::chrono::sys_days day);

// The week of the UTC date of `instant`.
std::string iso_week_text(std::chrono::system_clock::time_point instant);

}  // namespace korvane::telemetry
