// Level names and the level words of filter directives.
#include "base/logging/level.h"

#include <array>
#include <cctype>
#include <string>

namespace korvane::logging {

// Maps levels to fixed upper-case names and directive words to thresholds, the latter through a
// small table compared in lower case.
std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "ERROR";
}

std::optional<LevelFilter> parse_level_filter(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, LevelFilter>, 6> words{{
      {"trace", LevelFilter::Trace},
      {"debug", LevelFilter::Debug},
      {"info", LevelFilter::Info},
      {"warn", LevelFilter::Warn},
      {"error", LevelFilter::Error},
      {"off", LevelFilter::Off},
  }};
  std::string lower;
  lower.reserve(text.size());
  // The unsigned char cast is required because std::tolower is undefined for negative values other
  // than EOF.
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [word, filter] : words) {
    if (lower == word) return filter;
  }
  // Words must match whole and nothing is trimmed here, so " info" ends up here unless the caller
  // strips the space first.
  return std::nullopt;
}

}  // namespace korvane::logging
