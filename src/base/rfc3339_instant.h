// Reading RFC 3339 date-times ("2026-01-02T03:04:05.25+01:00") back into instants.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace korvane {

// The UTC instant of an RFC 3339 date-time with any offset; none when the text
// is not one or lies outside the years 1678 to 2261. Fractions beyond
// nanoseconds are cut.
std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> parse_rfc3339(std::string_view text);

}  // namespace korvane
