// Where the briefing's look-back window starts: the builder's time, but never
// more than seven days back.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace korvane::morning_briefing {

inline constexpr std::chrono::seconds kLookBackFloor{604800};

// The text handed to git after "--since=". An RFC 3339 date-time earlier than
// `now` minus seven days becomes that floor, written with the offset "+00:00";
// anything else (a later time, or a text that is no RFC 3339 date-time) is
// passed on unchanged for git to interpret.
std::string briefing_window_start(std::string_view since_timestamp, std::chrono::system_clock::time_point now);

}  // namespace korvane::morning_briefing
