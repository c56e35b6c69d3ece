// The service's rate-limit answers: which categories they hold and for how long.
#include "services/crash_reporting/rate_limits.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

namespace korvane::crash_reporting {
namespace {

using namespace std::chrono_literals;

TEST(ParseRetryAfter, SecondsOnly) {
  EXPECT_EQ(parse_retry_after("60"), 60s);
  EXPECT_EQ(parse_retry_after(" 5 "), 5s);
  EXPECT_EQ(parse_retry_after("2.5"), 3s);
  EXPECT_EQ(parse_retry_after("99999999999999999999999"), std::chrono::seconds(7 * 24 * 3600));
  for (const char* text : {"", "-1", "soon", "Wed, 21 Oct 2026 07:28:00 GMT", "1e3"}) {
    EXPECT_FALSE(parse_retry_after(text)) << text;
  }
}

TEST(RateLimits, WindowsByCategory) {
  struct Case {
    const char* what;
    int status;
    std::map<std::string, std::string> headers;
    // Whether error, transaction and log_item are held 30 s later, and 90 s later.
    std::array<bool, 3> at_30s;
    std::array<bool, 3> at_90s;
  };
  const Case cases[] = {
      {"429 with Retry-After", 429, {{"retry-after", "60"}}, {true, true, true}, {false, false, false}},
      {"429 without a time", 429, {}, {true, true, true}, {false, false, false}},
      {"429 with an HTTP date",
       429,
       {{"retry-after", "Wed, 21 Oct 2026 07:28:00 GMT"}},
       {true, true, true},
       {false, false, false}},
      {"named categories on a 200",
       200,
       {{"x-sentry-rate-limits", "60:transaction;log_item:key, 120:error:org"}},
       {true, true, true},
       {true, false, false}},
      {"no category means all",
       429,
       {{"x-sentry-rate-limits", "60::organization"}, {"retry-after", "1"}},
       {true, true, true},
       {false, false, false}},
      {"a 200 names nothing", 200, {{"retry-after", "60"}}, {false, false, false}, {false, false, false}},
      {"a 500 names nothing", 500, {}, {false, false, false}, {false, false, false}},
      {"an unreadable limits header falls back",
       429,
       {{"x-sentry-rate-limits", "garbage"}},
       {true, true, true},
       {false, false, false}},
  };
  const auto now = RateLimits::Clock::now();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RateLimits limits;
    limits.update(c.status, c.headers, now);
    const char* categories[] = {"error", "transaction", "log_item"};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(limits.is_limited(categories[i], now + 30s), c.at_30s[i]) << categories[i];
      EXPECT_EQ(limits.is_limited(categories[i], now + 90s), c.at_90s[i]) << categories[i];
    }
  }
}

}  // namespace
}  // namespace korvane::crash_reporting
