// One bounded GET for the updater: https with the system's certificate store,
// host-name checks and SNI (plain http only where update_url allows it),
// time limits on every step and on the whole, a cap on the body, and
// progress as the body arrives.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/updater/update_url.h"

namespace korvane::updater {

struct FetchLimits {
  // Connecting, and any single read or write, may take at most this long.
  std::chrono::milliseconds step_timeout{30'000};
  // The whole fetch, redirects included. Name resolution is the system's
  // and ends within its own resolver time-out.
  std::chrono::milliseconds total_timeout{60'000};
  std::size_t max_body = 1024 * 1024;
  int max_redirects = 0;
};

struct FetchProgress {
  // Once the final answer's header is in: its declared length, if any.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // Each time body bytes arrive.
  std::function<void(std::size_t bytes)> received;
};

// The body of a 2xx answer. Fails with "Failed to fetch <url>: <cause>".
Result<std::string> https_get(const std::string& url, const FetchLimits& limits, const std::string& user_agent,
                              const FetchProgress& progress = {});

}  // namespace korvane::updater
