// One bounded POST for the analytics and crash-report clients: https with the
// system's certificate store and host-name checks (plain http only to a literal
// loopback address, for the stand-in servers of tests), a connect and a
// whole-request time-out, a cap on the answer, never a proxy.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace korvane::https_client {

struct PostLimits {
  std::chrono::milliseconds connect_timeout{10'000};
  // The whole request: connecting, sending and reading the answer.
  std::chrono::milliseconds total_timeout{30'000};
  std::size_t max_body = 256 * 1024;
  // Answer once the status and headers are read, with the body left empty and
  // unread: for callers that act on the status alone, so a body that ends
  // badly (no TLS close, past the time-out or the cap) cannot fail a request
  // the server has already accepted.
  bool headers_only = false;
};

struct PostAnswer {
  int status = 0;
  // Header names in lower case.
  std::map<std::string, std::string> headers;
  std::string body;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// Any answer the server gives, whatever its status. Fails with "Failed to post
// to <url>: <cause>" when no answer came (refused, timed out, TLS refused,
// an address that is neither https nor loopback http).
Result<PostAnswer> https_post(const std::string& url, const Headers& headers, const std::string& body,
                              const PostLimits& limits = {});

}  // namespace korvane::https_client
