// The exact JSON text of the terminal payloads.
#include "records/terminal_events/terminal_events.h"

#include <gtest/gtest.h>

namespace korvane::records {
namespace {

// Checks the exact JSON text of terminal session payloads: output, exit, retry and session list.
// Whole strings are compared, so a change in member order, number form or null handling shows at
// once. Base64 lets output through that is not valid text by itself: E2 82, the start of a
// three-byte character, becomes `4oI=`.
TEST(TerminalEvents, OutputCarriesTheRawBytesInBase64) {
  EXPECT_EQ(pty_output_event_json("s1", "\xe2\x82"), R"({"sessionId":"s1","data":"4oI="})");
  EXPECT_EQ(pty_output_event_json("s1", "x"), R"({"sessionId":"s1","data":"eA=="})");
}

// 2147483648 is one above the largest signed 32-bit value, so passing the code through a signed
// 32-bit type would turn it negative.
TEST(TerminalEvents, ExitPutsTheCodeSecondAndNeverWritesItNegative) {
  EXPECT_EQ(serialize_pty_exit_event({"s1", 2147483648u, "t1", "review", SessionEndStatus::crashed}),
            R"({"sessionId":"s1","exitCode":2147483648,"taskId":"t1","stage":"review","reason":"crashed"})");
  EXPECT_EQ(serialize_pty_exit_event({"s1", 0, "t1", "run", SessionEndStatus::timed_out}),
            R"({"sessionId":"s1","exitCode":0,"taskId":"t1","stage":"run","reason":"timedOut"})");
}

// The positional values follow the written order; `s2` is the session of the retry and `s1` the
// previous one.
TEST(TerminalEvents, RetryingInDeclaredOrder) {
  EXPECT_EQ(serialize_pty_retrying_event({"s2", "t1", 1, "s1", 137, 2, "implementation"}),
            R"({"sessionId":"s2","taskId":"t1","retryCount":1,"previousSessionId":"s1","exitCode":137,)"
            R"("maxRetries":2,"stage":"implementation"})");
}

// Both optional members keep their keys when empty.
TEST(TerminalEvents, SessionListWritesAbsentValuesAsNull) {
  EXPECT_EQ(serialize_pty_session_list({}), "[]");
  EXPECT_EQ(serialize_pty_session_list({{"s1", "t1", "running", "run", "npm test", std::nullopt},
                                        {"s2", "t1", "failed", "review", std::nullopt, "u-1"}}),
            R"([{"sessionId":"s1","taskId":"t1","status":"running","stage":"run","command":"npm test",)"
            R"("claudeSessionUuid":null},{"sessionId":"s2","taskId":"t1","status":"failed","stage":"review",)"
            R"("command":null,"claudeSessionUuid":"u-1"}])");
}

// Only timed_out is spelled differently from its enumerator.
TEST(TerminalEvents, EndStatusSpellings) {
  EXPECT_EQ(session_end_status_text(SessionEndStatus::completed), "completed");
  EXPECT_EQ(session_end_status_text(SessionEndStatus::aborted), "aborted");
  EXPECT_EQ(session_end_status_text(SessionEndStatus::timed_out), "timedOut");
  EXPECT_EQ(session_end_status_text(SessionEndStatus::crashed), "crashed");
}

}  // namespace
}  // namespace korvane::records
