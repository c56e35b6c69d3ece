// Spans: their fields reach the events inside them on their own thread only,
// and a span the filter drops leaves events alone.
#include "base/logging/log.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/logging/log_capture.h"

namespace korvane::logging {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Logs into a capturing pipeline and checks which spans each event carries. A span is open from
// its construction to the end of its block, so the braces in the tests decide which events lie
// inside it. Pipeline and open spans both belong to a thread, so each thread sets up its
// ScopedThreadPipeline before it logs.
TEST(Span, FieldsAttachToEventsInsideInOrder) {
  auto [pipeline, capture] = LogCapture::pipeline(Filter::parse("info").value());
  ScopedThreadPipeline scope(pipeline);
  log_info("t", "before");
  {
    Span outer(Level::Info, "korvane_lib", "outer", {{"task_id", "t1"}});
    {
      // Debug is below the filter's info, so this span is not recorded: neither its name nor
      // "hidden" shows up in the event logged while it is open.
      Span quiet(Level::Debug, "korvane_lib", "dropped", {{"hidden", 1}});
      EXPECT_FALSE(quiet.is_recorded());
      Span inner(Level::Warn, "korvane_lib", "inner", {{"stage", "scope"}, {"n", 2u}});
      // The event's own fields are kept apart from those of its spans.
      log_info("t", "inside", {{"own", 1.5}});
    }
    log_info("t", "after inner");
  }
  log_info("t", "after");

  auto events = capture->events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_TRUE(events[0].span_names.empty());
  EXPECT_EQ(events[1].span_names, (std::vector<std::string>{"outer", "inner"}));
  EXPECT_EQ(events[1].span_fields, (Pairs{{"task_id", "t1"}, {"stage", "scope"}, {"n", "2"}}));
  EXPECT_EQ(events[1].fields, (Pairs{{"own", "1.5"}}));
  EXPECT_EQ(events[2].span_names, (std::vector<std::string>{"outer"}));
  EXPECT_TRUE(events[3].span_fields.empty());
}

TEST(Span, OtherThreadsDoNotSeeTheSpan) {
  auto [pipeline, capture] = LogCapture::pipeline();
  ScopedThreadPipeline scope(pipeline);
  Span span(Level::Info, "korvane_lib", "main_only", {{"k", "v"}});
  // The new thread installs the same pipeline for itself, so both threads write to one capture.
  std::thread other([p = pipeline] {
    ScopedThreadPipeline inner(p);
    log_info("t", "from other thread");
  });
  // Joining first fixes the order: events[0] is from the other thread.
  other.join();
  log_info("t", "from this thread");

  auto events = capture->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].span_names.empty());
  EXPECT_EQ(events[1].span_names, (std::vector<std::string>{"main_only"}));
}

TEST(Span, LogEnabledFollowsTheThreadsFilter) {
  auto [pipeline, capture] = LogCapture::pipeline(Filter::parse("warn").value());
  ScopedThreadPipeline scope(pipeline);
  EXPECT_FALSE(log_enabled(Level::Info, "korvane_lib"));
  EXPECT_TRUE(log_enabled(Level::Warn, "korvane_lib"));
  log_info("korvane_lib", "dropped");
  EXPECT_TRUE(capture->events().empty());
}

}  // namespace
}  // namespace korvane::logging
