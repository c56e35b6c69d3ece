// Log levels, from most to least verbose, and the level thresholds of the filter.
#pragma once

#include <optional>
#include <string_view>

namespace korvane::logging {

enum class Level { Trace, Debug, Info, Warn, Error };

// A filter threshold: events at or above it pass; `Off` lets nothing through.
enum class LevelFilter { Trace, Debug, Info, Warn, Error, Off };

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR".
std::string_view level_name(Level level);

// trace, debug, info, warn, error or off, in any letter case.
std::optional<LevelFilter> parse_level_filter(std::string_view text);

inline bool passes(Level level, LevelFilter threshold) {
  return static_cast<int>(level) >= static_cast<int>(threshold);
}

}  // namespace korvane::logging
