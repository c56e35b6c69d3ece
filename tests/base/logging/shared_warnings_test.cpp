// The shared warning events: exact messages, targets and fields.
#include "base/logging/shared_warnings.h"

#include <gtest/gtest.h>

#include "base/logging/log_capture.h"

namespace korvane::logging {
namespace {

// Calls each warning function through a pointer with the same error text and compares the one
// event it logs. The error text has to arrive as the field "error", apart from the fixed message.
// The capture uses the default filter, so the test also shows that these targets pass it at warn
// level.
TEST(SharedWarnings, MessagesTargetsAndFields) {
  struct Case {
    void (*warn)(std::string_view);
    const char* target;
    const char* message;
  };
  const Case cases[] = {
      {warn_unparseable_coverage, "korvane_lib::reviews::store",
       "[reviews] skipping unparseable coverage.json; returning empty"},
      {warn_implementer_autostart_failed, "korvane_lib::commands::agent",
       "[start_stage_agent_core] failed to auto-start implementer after launch-time "
       "sync-conflict loop-back"},
  };
  for (const auto& c : cases) {
    auto [pipeline, capture] = LogCapture::pipeline(Filter::defaults());
    ScopedThreadPipeline scope(pipeline);
    c.warn("expected value at line 1 column 1");
    auto events = capture->events();
    // Stops here on an empty list, before events[0] is read.
    ASSERT_EQ(events.size(), 1u) << c.message;
    EXPECT_EQ(events[0].level, Level::Warn);
    EXPECT_EQ(events[0].target, c.target);
    EXPECT_EQ(events[0].message, c.message);
    EXPECT_EQ(events[0].fields,
              (std::vector<std::pair<std::string, std::string>>{{"error", "expected value at line 1 column 1"}}));
  }
}

}  // namespace
}  // namespace korvane::logging
