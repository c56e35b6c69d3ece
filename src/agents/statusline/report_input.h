// Reading the session report from the agent CLI's pipe, with a size cap.
#pragma once

#include <cstddef>
#include <string>

namespace korvane::statusline {

inline constexpr std::size_t kMaxReportBytes = 1'048'576;

// Reads fd until its end, never more than limit bytes: nothing past the limit
// is consumed. Interrupted reads are repeated; any other read error ends the
// reading and the bytes read so far are returned.
std::string read_report_input(int fd, std::size_t limit = kMaxReportBytes);

}  // namespace korvane::statusline
