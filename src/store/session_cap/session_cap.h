// The cap on live terminal sessions, from KORVANE_MAX_CONCURRENT_SESSIONS.
#pragma once

#include <cstdint>

namespace korvane {

inline constexpr std::uint32_t kDefaultMaxSessions = 50;

// A decimal unsigned 32-bit number with an optional leading "+"; 50 for no
// value (null), an empty text, a sign "-", any other character, or overflow.
std::uint32_t max_sessions_from_text(const char* value);

// max_sessions_from_text of the environment variable.
std::uint32_t max_sessions_from_env();

}  // namespace korvane
