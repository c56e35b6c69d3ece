// Session id rule, clock clamping and the stamp a run puts on the report.
#include "agents/statusline/context_report.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace korvane::statusline {
namespace {

// The limits are tested from both sides: 128 characters pass and 129 fail, and the characters next
// to each allowed range fail, such as '/' just before '0' and ':' just after '9'.
TEST(SessionIdRule, AcceptsOnlyShortAsciiWordCharacters) {
  struct Case {
    std::string id;
    bool valid;
  };
  // The entry with an embedded NUL passes its length of 3 explicitly; built from the bare literal,
  // the string would stop at the NUL and become the valid id "a".
  const Case cases[] = {
      {"a", true},
      {"-", true},
      {"_", true},
      {"AZaz09_-", true},
      {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
      {std::string(128, 'x'), true},
      {std::string(129, 'x'), false},
      {"", false},
      {".", false},
      {"..", false},
      {"a.b", false},
      {"a/b", false},
      {"a\\b", false},
      {"a b", false},
      {"caf\xc3\xa9", false},
      {std::string("a\0b", 3), false},
      // The neighbours of each allowed range.
      {"/", false},
      {":", false},
      {"@", false},
      {"[", false},
      {"`", false},
      {"{", false},
      {"\x7f", false},
      {"\xff", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_session_id(c.id), c.valid) << '"' << c.id << '"';
}

TEST(ReportSessionId, TakesOnlyAStringMemberOfAnObject) {
  EXPECT_EQ(report_session_id(nlohmann::json::parse(R"({"session_id":"s1","x":1})")), "s1");
  // An object wrapped in an array is not searched, and a number, null or array under the right key
  // is not converted to text.
  for (const char* text : {R"([{"session_id":"s1"}])", R"({"session_id":7})", R"({"session_id":null})",
                           R"({"session_id":["s1"]})", R"({"id":"s1"})", R"("s1")", "null"}) {
    EXPECT_FALSE(report_session_id(nlohmann::json::parse(text))) << text;
  }
}

TEST(UnixSecondsAt, DropsTheFractionAndClampsTimesBefore1970) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  EXPECT_EQ(unix_seconds_at(epoch), 0);
  EXPECT_EQ(unix_seconds_at(epoch + milliseconds(1999)), 1);
  EXPECT_EQ(unix_seconds_at(epoch + seconds(1709251199) + milliseconds(999)), 1709251199);
  // Dropping the fraction toward zero already turns -1 ms and -500 ms into 0, so only the case
  // thirty years back shows that whole negative seconds are clamped too.
  EXPECT_EQ(unix_seconds_at(epoch - milliseconds(1)), 0);
  EXPECT_EQ(unix_seconds_at(epoch - milliseconds(500)), 0);
  EXPECT_EQ(unix_seconds_at(epoch - hours(24 * 365 * 30)), 0);
}

TEST(StampedReportText, SetsIdAndReplacesTimestampWithTheGivenSeconds) {
  const auto report = nlohmann::json::parse(R"({"timestamp":"2000-01-01T00:00:00Z","zeta":1,"session_id":"s1"})");
  // The two stamps are one second apart and cross the end of a leap day, from 29 February to 1
  // March. The expected text also has its keys sorted, so session_id moves ahead of timestamp.
  EXPECT_EQ(stamped_report_text(report, "s1", 1709251199),
            R"({"session_id":"s1","timestamp":"2024-02-29T23:59:59Z","zeta":1})");
  EXPECT_EQ(stamped_report_text(report, "s1", 1709251200),
            R"({"session_id":"s1","timestamp":"2024-03-01T00:00:00Z","zeta":1})");
  // A clock before 1970 reaches the stamp as 0 seconds.
  EXPECT_EQ(stamped_report_text(report, "s1",
                                unix_seconds_at(std::chrono::system_clock::time_point{} - std::chrono::seconds(5))),
            R"({"session_id":"s1","timestamp":"1970-01-01T00:00:00Z","zeta":1})");
  // A non-string timestamp is replaced just the same.
  EXPECT_EQ(stamped_report_text(nlohmann::json::parse(R"({"timestamp":{"a":[1]},"session_id":"s1"})"), "s1", 0),
            R"({"session_id":"s1","timestamp":"1970-01-01T00:00:00Z"})");
}

}  // namespace
}  // namespace korvane::statusline
