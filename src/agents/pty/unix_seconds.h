// The wall-clock reading a session keeps as the time of its latest output.
#pragma once

#include <chrono>
#include <cstdint>

namespace korvane::pty {

// Whole seconds since the Unix epoch; 0 for a clock set before it.
inline std::int64_t unix_seconds_now() {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds < 0 ? 0 : seconds;
}

}  // namespace korvane::pty
