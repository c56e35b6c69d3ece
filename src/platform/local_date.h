// The calendar date of an instant in the machine's time zone (TZ, else the
// system's zone).
#pragma once

#include <chrono>

namespace korvane::platform {

std::chrono::sys_days local_date(std::chrono::system_clock::time_point instant);

}  // namespace korvane::platform
