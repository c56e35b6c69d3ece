// The DSN parser: what is a DSN, and where its envelopes go.
#include "services/crash_reporting/dsn.h"

#include <gtest/gtest.h>

namespace korvane::crash_reporting {
namespace {

TEST(ParseDsn, TheServicesFormAndTheStandInsForm) {
  struct Case {
    std::string text;
    std::string key;
    std::string url;
  };
  const Case cases[] = {
      {"https://0123456789abcdef0123456789abcdef@o4509876543210123.ingest.de.sentry.io/4509876543210456",
       "0123456789abcdef0123456789abcdef",
       "https://o4509876543210123.ingest.de.sentry.io/api/4509876543210456/envelope/"},
      {"http://0123456789abcdef0123456789abcdef@127.0.0.1:41234/4509876543210123", "0123456789abcdef0123456789abcdef",
       "http://127.0.0.1:41234/api/4509876543210123/envelope/"},
      // An old-style secret is dropped; a path before the project id is kept.
      {"https://key:secret@example.com/relay/42/", "key", "https://example.com/relay/api/42/envelope/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto dsn = parse_dsn(c.text);
    ASSERT_TRUE(dsn);
    EXPECT_EQ(dsn->text, c.text);
    EXPECT_EQ(dsn->public_key, c.key);
    EXPECT_EQ(dsn->envelope_url(), c.url);
  }
}

TEST(ParseDsn, AnythingElseLeavesTheClientOff) {
  for (const char* text :
       {"", "   ", "not a dsn", "ftp://key@example.com/1", "https://example.com/1", "https://@example.com/1",
        "https://key@/1", "https://key@example.com", "https://key@example.com/", "https://key@example.com/project",
        "https://key@example.com/1?x=2", "https://ke y@example.com/1", "https://key@evil.com@example.com/1",
        "https://key@exa mple.com/1"}) {
    EXPECT_FALSE(parse_dsn(text)) << text;
  }
}

}  // namespace
}  // namespace korvane::crash_reporting
