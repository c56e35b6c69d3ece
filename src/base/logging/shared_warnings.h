// Warning events shared by several callers, so each is worded in one place.
#pragma once

#include <string_view>

namespace korvane::logging {

// The review store could not parse coverage.json and gives an empty coverage.
void warn_unparseable_coverage(std::string_view error);

// The stage-agent launcher looped a task back after a sync conflict and could
// not start the implementer again.
void warn_implementer_autostart_failed(std::string_view error);

}  // namespace korvane::logging
