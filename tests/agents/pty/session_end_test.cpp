// The end-reason rule and the phantom-resume marker scan on their own.
#include "agents/pty/session_end.h"

#include <gtest/gtest.h>

#include <string>

#include "agents/pty/phantom_resume_scan.h"

namespace korvane::pty {
namespace {

using records::SessionEndStatus;

// Spawn time shared by all cases. The table's timestamps sit one second before it, exactly on it
// or after it, so the boundary itself is tested.
constexpr const char* kStarted = "2026-03-01T10:00:00Z";

// The timestamp is taken as JSON rather than as a string so that a case can also pass a number,
// such as 5.
records::StateJson with_event(std::string type, nlohmann::json timestamp) {
  records::StateJson state;
  state.events.push_back({{"type", std::move(type)}, {"timestamp", std::move(timestamp)}});
  return state;
}

TEST(ClassifySessionEnd, CompletionEventsWinFromTheSpawnSecondOn) {
  struct Case {
    const char* name;
    records::StateJson state;
    bool killed, timed_out;
    std::uint32_t code;
    SessionEndStatus reason;
  };
  // A completion event at or after the start decides first; without one a stop outranks a
  // time-out, and the exit code counts only when neither flag is set. 2147483648 is one above the
  // largest signed 32-bit value, so the code has to stay unsigned.
  const Case cases[] = {
      {"no events, clean exit", {}, false, false, 0, SessionEndStatus::completed},
      {"no events, crash", {}, false, false, 2147483648u, SessionEndStatus::crashed},
      {"stop", {}, true, false, 0, SessionEndStatus::aborted},
      {"stop and time-out", {}, true, true, 137, SessionEndStatus::aborted},
      {"time-out", {}, false, true, 137, SessionEndStatus::timed_out},
      {"same second, non-zero exit", with_event("stage_work_complete", kStarted), false, false, 1,
       SessionEndStatus::completed},
      {"after a stop", with_event("scope_approved", "2026-03-01T10:00:01Z"), true, false, 137,
       SessionEndStatus::completed},
      {"a second earlier", with_event("phase_complete", "2026-03-01T09:59:59Z"), false, false, 1,
       SessionEndStatus::crashed},
      {"a longer text is later", with_event("task_completed", "2026-03-01T10:00:00Z1"), false, false, 1,
       SessionEndStatus::completed},
      {"another event type", with_event("stage_started", "2026-03-01T11:00:00Z"), false, false, 1,
       SessionEndStatus::crashed},
      {"a timestamp that is no text", with_event("revision_completed", 5), false, false, 1, SessionEndStatus::crashed},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify_session_end(c.state, kStarted, c.killed, c.timed_out, c.code), c.reason) << c.name;
}

TEST(PhantomResumeScan, FindsTheMarkerInAnyCaseAndSplitAnywhere) {
  const std::string text = "Error: NO conversation found with session ID: 42\n";
  // Both ends are included, so one of the two feeds is empty at split 0 and at the full length.
  for (std::size_t split = 0; split <= text.size(); ++split) {
    PhantomResumeScan scan;
    scan.feed(text.substr(0, split));
    scan.feed(text.substr(split));
    EXPECT_TRUE(scan.seen()) << split;
  }
  // The first feed ends one letter short of the marker and the x breaks the match, so a partial
  // match must not count.
  PhantomResumeScan cut;
  cut.feed("no conversation found with session i");
  cut.feed("x");
  EXPECT_FALSE(cut.seen());
  PhantomResumeScan byte_by_byte;
  // With one byte per feed the match has to survive many calls, and it completes on the very last
  // byte.
  for (char c : std::string("...No Conversation Found With Session Id")) byte_by_byte.feed(std::string(1, c));
  EXPECT_TRUE(byte_by_byte.seen());
}

}  // namespace
}  // namespace korvane::pty
