// The crash-report service's rate limits: after a 429 answer, or an answer
// naming limits, nothing of the limited categories is sent until the window
// has passed; what comes meanwhile is dropped.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::crash_reporting {

// The Retry-After value in whole seconds; none unless it is a number of
// seconds (an HTTP date is not followed: the default window applies then).
std::optional<std::chrono::seconds> parse_retry_after(std::string_view text);

class RateLimits {
 public:
  using Clock = std::chrono::steady_clock;

  // The window after a 429 that names no time.
  static constexpr std::chrono::seconds kDefaultWindow{60};

  // Takes the limits of one answer (header names in lower case): the
  // categories and windows of "x-sentry-rate-limits" on any answer, else, on
  // a 429, "retry-after" (or the default window) for every category.
  void update(int status, const std::map<std::string, std::string>& headers, Clock::time_point now);

  bool is_limited(std::string_view category, Clock::time_point now) const;

 private:
  void limit(const std::string& category, std::chrono::seconds window, Clock::time_point now);

  // "" stands for every category.
  std::map<std::string, Clock::time_point, std::less<>> until_;
};

}  // namespace korvane::crash_reporting
