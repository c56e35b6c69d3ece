// How long since the builder's previous session, as the analytics session
// start reports it: calendar days in the machine's time zone, in five buckets.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace korvane::commands {

// "same_day" (0 days or fewer, also a previous instant after `now`), "1_day",
// "2-7_days", "8-30_days" or "31_plus_days"; none without a previous instant.
std::optional<std::string_view> session_gap_bucket(std::chrono::system_clock::time_point now,
                                                   std::optional<std::chrono::system_clock::time_point> previous);

}  // namespace korvane::commands
