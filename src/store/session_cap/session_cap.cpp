// Reading the session cap the way the rest of the product reads numbers from
// the environment: digits only, one optional "+", no spaces.
#include "store/session_cap/session_cap.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace korvane {

std::uint32_t max_sessions_from_text(const char* value) {
  if (value == nullptr) return kDefaultMaxSessions;
  const char* first = value;
  const char* last = value + std::strlen(value);
  if (first != last && *first == '+') ++first;
  // from_chars on an unsigned type takes neither sign, so "+-1" and "++1" fail here too.
  std::uint32_t parsed = 0;
  auto [end, error] = std::from_chars(first, last, parsed);
  if (error != std::errc() || end != last) return kDefaultMaxSessions;
  return parsed;
}

std::uint32_t max_sessions_from_env() { return max_sessions_from_text(std::getenv("KORVANE_MAX_CONCURRENT_SESSIONS")); }

}  // namespace korvane
