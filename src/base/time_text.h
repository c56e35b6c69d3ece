// UTC timestamps as text: whole-second ISO 8601 and RFC 3339 with a fraction.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace korvane {

// "YYYY-MM-DDTHH:MM:SSZ" for seconds since 1970-01-01T00:00:00Z, proleptic
// Gregorian, computed without a time-zone table; negative input counts as 0.
std::string format_utc_seconds(std::int64_t unix_seconds);

// The current UTC time in the form of format_utc_seconds.
std::string now_iso8601();

// RFC 3339 UTC text with the offset "+00:00", e.g. "2026-12-15T03:04:05.123+00:00".
// The fraction has the fewest of 3, 6 or 9 digits that show it exactly, and is
// left out when the time is a whole second.
std::string rfc3339_offset(std::chrono::system_clock::time_point time);

// The same as rfc3339_offset with the suffix "Z" in place of "+00:00".
std::string rfc3339_z(std::chrono::system_clock::time_point time);

std::string now_rfc3339_offset();
std::string now_rfc3339_z();

}  // namespace korvane
