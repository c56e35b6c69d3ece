// The PII-shaped field check: the text rule at its edges, each kind of value
// the visitor is told, and the layer's one breadcrumb per event in front of
// the crash reporter's own layer, which still sees every event.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging/crash_reporter.h"
#include "base/logging/log.h"
#include "base/logging/log_capture.h"
#include "base/logging/pii_field_check.h"

namespace korvane::logging {
namespace {

// The edges pin the rule. The limit counts bytes, not characters: 500 bytes pass and 501 do not,
// so 200 three-byte characters are already over. The path marks "/home/", "/Users/" and "C:\"
// match anywhere in the text, with exact case and slash direction, and a bare "/home" without its
// closing slash does not match.
TEST(PiiFieldCheck, TheTextRuleAtItsEdges) {
  struct Case {
    std::string text;
    bool shaped;
  };
  std::string three_byte_chars;
  for (int i = 0; i < 200; ++i) three_byte_chars += "\u20ac";  // 200 characters, 600 bytes
  const std::vector<Case> cases = {
      {std::string(500, 'a'), false},
      {std::string(501, 'a'), true},
      {three_byte_chars, true},
      {"open /home/ada/project", true},
      {"/Users/ada", true},
      {"C:\\Work\\App", true},
      {"c:\\work", false},
      {"C:/Work", false},
      {"/users/ada and /HOME/ada and /home", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_pii_shaped(c.text), c.shaped) << c.text.substr(0, 40);
}

TEST(PiiFieldCheck, EachKindOfValueIsTestedOnItsRendering) {
  // Each case gets a new visitor, because a visitor that has found something stays that way and
  // would spoil the next case.
  auto found_after = [](auto&& tell) {
    PiiFieldVisitor visitor;
    tell(visitor);
    return visitor.found();
  };
  const std::vector<std::uint8_t> bytes_167(167, 0xab), bytes_168(168, 0xab);
  // The lengths fit two characters for each byte and one between neighbours: 2 * 167 + 166 = 500,
  // at the limit, while 2 * 168 + 167 = 503 is over it.
  EXPECT_FALSE(found_after([&](auto& v) { v.record_bytes(bytes_167); })) << "167 bytes render to 500 characters";
  EXPECT_TRUE(found_after([&](auto& v) { v.record_bytes(bytes_168); })) << "168 bytes render to 503";
  EXPECT_TRUE(found_after([](auto& v) { v.record_debug_text("C:\\Users"); })) << "C:\\\\ still holds C:\\";
  // Debug text is measured with its two quotes: 499 + 2 = 501 is over the limit, and 498 + 2 = 500
  // below is not.
  EXPECT_TRUE(found_after([](auto& v) { v.record_debug_text(std::string(499, 'x')); })) << "quotes count";
  EXPECT_FALSE(found_after([](auto& v) { v.record_debug_text(std::string(498, 'x')); }));
  EXPECT_TRUE(found_after([](auto& v) { v.record_error("cannot open /home/ada/.ssh"); }));
  EXPECT_FALSE(found_after([](auto& v) {
    v.record_i64(std::numeric_limits<std::int64_t>::min());
    v.record_u64(std::numeric_limits<std::uint64_t>::max());
    v.record_f64(-1.7976931348623157e308);
    v.record_bool(true);
  }));
  // Once found it stays found.
  EXPECT_TRUE(found_after([](auto& v) {
    // The shaped value must come first here: the plain text and the bool after it are what could
    // wrongly reset the answer.
    v.record_text("/home/x");
    v.record_text("plain");
    v.record_bool(false);
  }));
}

// A crash-reporting client that keeps each breadcrumb's level, message and fields.
class BreadcrumbSink : public CrashReporterSink {
 public:
  struct Crumb {
    Level level;
    std::string message;
    std::vector<std::pair<std::string, std::string>> fields;
  };
  void add_breadcrumb(const CrashLogRecord& record) override {
    Crumb crumb{record.level, std::string(record.message), {}};
    // Names and rendered values are kept as strings of the crumb's own, so a test can read them
    // after the logging call has returned. The crumb is built before the lock is taken.
    for (const auto& field : record.fields) crumb.fields.emplace_back(field.name, render_value(field.value));
    std::lock_guard held(mutex_);
    crumbs_.push_back(std::move(crumb));
  }
  // This and the three empty callbacks after it drop what they are told, so the test below says
  // nothing about events, log records or spans.
  void capture_error_event(const CrashLogRecord&) override {}
  void capture_log_record(const CrashLogRecord&) override {}
  void start_span(const CrashSpan&) override {}
  void end_span(std::uint64_t) override {}
  std::vector<Crumb> crumbs() {
    std::lock_guard held(mutex_);
    return crumbs_;
  }

 private:
  std::mutex mutex_;
  std::vector<Crumb> crumbs_;
};

TEST(PiiFieldCheck, TheLayerLeavesOneBreadcrumbPerShapedEventAndChangesNothing) {
  auto sink = std::make_shared<BreadcrumbSink>();
  auto capture = std::make_shared<LogCapture>();
  // Order matters: the breadcrumb layer stands before the capture, so the capture shows what that
  // layer passes on.
  auto pipeline = std::make_shared<Pipeline>(
      Filter::everything(),
      std::vector<std::shared_ptr<LogLayer>>{std::make_shared<PiiBreadcrumbLayer>(sink), capture});
  ScopedThreadPipeline scoped(pipeline);

  log_debug("korvane_lib::x", "no fields at all");
  log_info("korvane_lib::x", "plain", {{"count", 7}, {"ok", true}, {"name", "web"}});
  // Three shaped fields in one event must still give one breadcrumb. With the trace line that
  // follows, the total is two.
  log_warn("korvane_lib::x", "three shaped", {{"a", "/home/a"}, {"b", "/Users/b"}, {"c", std::string(600, 'c')}});
  log_trace("korvane_lib::x", "read /home/ada/notes.md");  // the message alone, at the lowest level
  log_info("korvane_lib::x", "numbers never", {{"n", 123456789.0}, {"m", -5}});

  const auto crumbs = sink->crumbs();
  ASSERT_EQ(crumbs.size(), 2u);
  for (const auto& crumb : crumbs) {
    // The level is Debug for both the warning and the trace event, and the text is fixed, so no
    // part of the shaped value is repeated in the breadcrumb.
    EXPECT_EQ(crumb.level, Level::Debug);
    EXPECT_EQ(crumb.message, "tracing event contained PII-shaped field; scrubbed downstream");
    EXPECT_EQ(crumb.fields, (std::vector<std::pair<std::string, std::string>>{{"category", "tracing.scrubbed"}}));
  }
  // Every event reached the next layer as it was logged.
  const auto events = capture->events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[2].field("a"), "/home/a");
  EXPECT_EQ(events[3].message, "read /home/ada/notes.md");
}

}  // namespace
}  // namespace korvane::logging
