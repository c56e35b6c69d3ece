// The look-back window of the briefing.
#include "knowledge/morning_briefing/briefing_window.h"

#include "base/rfc3339_instant.h"
#include "base/time_text.h"

namespace korvane::morning_briefing {

std::string briefing_window_start(std::string_view since_timestamp, std::chrono::system_clock::time_point now) {
  const std::chrono::system_clock::time_point floor = now - kLookBackFloor;
  // A time ten days back becomes the floor, seven days back; one two days back keeps its own
  // spelling, as does "yesterday", which does not parse.
  if (const auto since = parse_rfc3339(since_timestamp); since && *since < floor) return rfc3339_offset(floor);
  return std::string(since_timestamp);
}

}  // namespace korvane::morning_briefing
