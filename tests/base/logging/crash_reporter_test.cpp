// The crash-reporter bridge: what each level becomes, which spans become
// crash-reporter spans, and the span fields carried along.
#include "base/logging/crash_reporter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "base/logging/log.h"

namespace korvane::logging {
namespace {

// Sends log events and spans through a real CrashReporterBridge and compares the calls that come
// out. RecordingSink stores one Call per callback in order of arrival, and the tests rely on that
// order when they index the list. CrashBridgeTest joins filter, bridge and sink into a pipeline
// for the test's thread, so a test body just logs and then reads the sink. The last test leaves
// that pipeline out and calls the process-wide forwarding sink directly.
class RecordingSink : public CrashReporterSink {
 public:
  // Owns copies of its texts, so it stays valid after the record or span passed to the sink is
  // gone. Log calls leave both ids at 0, and span_end carries only the id.
  struct Call {
    std::string kind;  // breadcrumb, error, log, span_start, span_end
    std::string text;  // message or span name
    std::vector<std::pair<std::string, std::string>> span_fields;
    std::uint64_t id = 0;
    std::uint64_t parent_id = 0;
  };

  void add_breadcrumb(const CrashLogRecord& r) override { record("breadcrumb", r); }
  void capture_error_event(const CrashLogRecord& r) override { record("error", r); }
  void capture_log_record(const CrashLogRecord& r) override { record("log", r); }
  void start_span(const CrashSpan& span) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({"span_start", std::string(span.name), {}, span.id, span.parent_id});
  }
  void end_span(std::uint64_t id) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({"span_end", "", {}, id, 0});
  }

  // Returns a copy made under the lock, so a caller can walk through it while further calls are
  // recorded.
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    // calls() takes the lock itself. Locking mutex_ here as well would lock a non-recursive mutex
    // twice on one thread.
    for (const auto& call : calls()) out.push_back(call.kind);
    return out;
  }

 private:
  void record(const char* kind, const CrashLogRecord& r) {
    Call call{kind, std::string(r.message), {}, 0, 0};
    // Values become text here, so the number 2 is compared as "2". This happens before the lock,
    // which then covers just the push.
    for (const Field& f : r.span_fields) call.span_fields.emplace_back(f.name, render_value(f.value));
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
};

class CrashBridgeTest : public testing::Test {
 protected:
  // Filter as a user might set it: everything at debug, one library at warn, one target off.
  CrashBridgeTest()
      : sink_(std::make_shared<RecordingSink>()),
        scope_(std::make_shared<Pipeline>(
            Filter::parse("debug,curl=warn,korvane_lib::muted=off").value(),
            std::vector<std::shared_ptr<LogLayer>>{std::make_shared<CrashReporterBridge>(sink_)})) {}

  // Has to stay declared before scope_: members are initialised in this order, and the initialiser
  // of scope_ hands sink_ to the bridge.
  std::shared_ptr<RecordingSink> sink_;
  ScopedThreadPipeline scope_;
};

TEST_F(CrashBridgeTest, EachLevelMapsToItsActions) {
  struct Case {
    Level level;
    const char* target;
    std::vector<std::string> kinds;
  };
  const Case cases[] = {
      {Level::Trace, "korvane_lib", {}},  // dropped by the filter
      {Level::Debug, "korvane_lib", {}},  // passes the filter, ignored here
      {Level::Info, "korvane_lib", {"breadcrumb", "log"}},
      {Level::Warn, "curl", {"breadcrumb", "log"}},
      {Level::Info, "curl", {}},  // dropped by the filter
      {Level::Error, "any::library", {"error", "log"}},
      {Level::Error, "korvane_lib::muted", {}},  // dropped by the filter
  };
  for (const auto& c : cases) {
    // All cases share one sink, so only the calls past this count belong to the current case.
    auto before = sink_->calls().size();
    log(c.level, c.target, "event");
    auto kinds = sink_->kinds();
    std::vector<std::string> added(kinds.begin() + static_cast<long>(before), kinds.end());
    EXPECT_EQ(added, c.kinds) << level_name(c.level) << " " << c.target;
  }
}

TEST_F(CrashBridgeTest, OnlyOwnSpansAtInfoOrAboveBecomeCrashSpans) {
  struct Case {
    Level level;
    const char* target;
    bool becomes;
  };
  // An empty target counts as our own. The last three cases all pass the fixture's filter (curl at
  // warn, the others at debug), so it is the bridge's own rule that keeps them out.
  const Case cases[] = {
      {Level::Info, "korvane_lib", true},
      {Level::Error, "korvane_lib::reviews::store", true},
      {Level::Info, "", true},
      {Level::Debug, "korvane_lib", false},
      {Level::Warn, "curl", false},
      {Level::Info, "webkit", false},
  };
  for (const auto& c : cases) {
    // The same table checks the rule by itself and then its effect on a real span.
    EXPECT_EQ(becomes_crash_span(c.level, c.target), c.becomes) << c.target;
    auto before = sink_->calls().size();
    { Span span(c.level, c.target, "work"); }
    auto kinds = sink_->kinds();
    std::vector<std::string> added(kinds.begin() + static_cast<long>(before), kinds.end());
    const std::vector<std::string> expected =
        c.becomes ? std::vector<std::string>{"span_start", "span_end"} : std::vector<std::string>{};
    EXPECT_EQ(added, expected) << level_name(c.level) << " " << c.target;
  }
}

TEST_F(CrashBridgeTest, NestedSpansLinkToTheNearestCrashSpanAndLendTheirFields) {
  {
    Span outer(Level::Info, "korvane_lib", "app.startup", {{"path", "/repo"}});
    Span library(Level::Warn, "curl", "request", {{"url", "https://x"}});
    Span inner(Level::Info, "korvane_lib::setup", "setup_hook", {{"step", 2}});
    log_warn("korvane_lib", "inside");
  }
  log_warn("korvane_lib", "outside");

  auto calls = sink_->calls();
  // Two span starts, breadcrumb and log for "inside", two span ends, then breadcrumb and log for
  // "outside" make eight. The curl span adds no call.
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[0].kind, "span_start");
  EXPECT_EQ(calls[0].parent_id, 0u);
  EXPECT_EQ(calls[1].kind, "span_start");
  EXPECT_EQ(calls[1].text, "setup_hook");
  EXPECT_EQ(calls[1].parent_id, calls[0].id);  // the library span is skipped
  // Fields are gathered from the outermost span inwards. The curl span lends its url although it
  // is no crash span, because it passes the filter and is open around the event.
  const std::vector<std::pair<std::string, std::string>> all_span_fields = {
      {"path", "/repo"}, {"url", "https://x"}, {"step", "2"}};
  EXPECT_EQ(calls[2].kind, "breadcrumb");
  EXPECT_EQ(calls[2].span_fields, all_span_fields);
  EXPECT_EQ(calls[3].kind, "log");
  EXPECT_EQ(calls[3].span_fields, all_span_fields);
  EXPECT_EQ(calls[4].kind, "span_end");
  // Spans close in reverse order of construction, so the inner one ends first.
  EXPECT_EQ(calls[4].id, calls[1].id);
  EXPECT_EQ(calls[5].kind, "span_end");
  EXPECT_EQ(calls[5].id, calls[0].id);
  EXPECT_EQ(calls[6].text, "outside");
  EXPECT_TRUE(calls[6].span_fields.empty());
}

TEST(ProcessCrashReporter, ForwardsToTheInstalledClientOnly) {
  // Fetched before a client is installed, to show that the forwarding sink looks up the client at
  // each call and not once at creation.
  auto forwarding = process_crash_reporter();
  CrashLogRecord record{Level::Error, "korvane_lib", "boom", {}, {}};
  forwarding->capture_error_event(record);  // no client: nothing happens

  auto client = std::make_shared<RecordingSink>();
  install_crash_reporter_client(client);
  forwarding->capture_error_event(record);
  forwarding->add_breadcrumb(record);
  // The client is process-wide, so it is taken out again before the test ends. The log record sent
  // after this must not reach it, which leaves two calls in the list.
  install_crash_reporter_client(nullptr);
  forwarding->capture_log_record(record);

  EXPECT_EQ(client->kinds(), (std::vector<std::string>{"error", "breadcrumb"}));
}

}  // namespace
}  // namespace korvane::logging
