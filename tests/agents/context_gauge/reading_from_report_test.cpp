// One report's text to its reading and the reading's JSON form: the number
// rules, the derived token count, the null flag and the written keys.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "agents/sessions/context_gauge.h"
#include "agents/sessions/context_reading_json.h"

namespace korvane::agent_sessions {
namespace {

constexpr const char* kNow = "2026-12-15T10:00:00Z";

std::string reading_json(const std::string& window) {
  auto reading = reading_from_report(R"({"session_id":"s1","timestamp":"T",)" + window + "}", kNow);
  return reading ? context_reading_json(*reading) : "none";
}

// The reading's six value keys, without the owner texts and the time.
std::string values_of(const std::string& window) {
  std::string json = reading_json(window);
  const auto start = json.find("\"usedPercent\"");
  const auto end = json.find(",\"receivedAt\"");
  return start == std::string::npos ? json : json.substr(start, end - start);
}

TEST(ReadingFromReport, NumberRulesTokensAndTheNullFlag) {
  const struct {
    const char* window;
    const char* values;
  } cases[] = {
      {R"("context_window":{"used_percentage":12.5,"context_window_size":200000})",
       R"("usedPercent":12.5,"remainingPercent":null,"contextWindowSize":200000,"usedTokens":25000,"isNull":false)"},
      // The token totals win over the share, and an absent one counts as 0.
      {R"("context_window":{"used_percentage":90,"context_window_size":200000,"total_input_tokens":1000,"total_output_tokens":500})",
       R"("usedPercent":90.0,"remainingPercent":null,"contextWindowSize":200000,"usedTokens":1500,"isNull":false)"},
      {R"("context_window":{"total_input_tokens":7})",
       R"("usedPercent":null,"remainingPercent":null,"contextWindowSize":null,"usedTokens":7,"isNull":false)"},
      {R"("context_window":{"used_percentage":0,"total_output_tokens":0,"remaining_percentage":100})",
       R"("usedPercent":0.0,"remainingPercent":100.0,"contextWindowSize":null,"usedTokens":null,"isNull":true)"},
      // The agent CLI's own report: its share in whole percents (of a limit below the window it names),
      // the whole context in the totals, and the last turn's usage beside them.
      {R"("context_window":{"context_window_size":1000000,"current_usage":{"cache_creation_input_tokens":0,"cache_read_input_tokens":0,"input_tokens":10,"output_tokens":10},"remaining_percentage":100,"total_input_tokens":10,"total_output_tokens":10,"used_percentage":0})",
       R"("usedPercent":0.0,"remainingPercent":100.0,"contextWindowSize":1000000,"usedTokens":20,"isNull":false)"},
      {R"("context_window":{"context_window_size":1000000,"current_usage":{"cache_creation_input_tokens":0,"cache_read_input_tokens":150000,"input_tokens":6,"output_tokens":10},"remaining_percentage":62,"total_input_tokens":150006,"total_output_tokens":10,"used_percentage":38})",
       R"("usedPercent":38.0,"remainingPercent":62.0,"contextWindowSize":1000000,"usedTokens":150016,"isNull":false)"},
      // A size written as a fraction is absent, so nothing is derived from it.
      {R"("context_window":{"used_percentage":10,"context_window_size":200000.5})",
       R"("usedPercent":10.0,"remainingPercent":null,"contextWindowSize":null,"usedTokens":null,"isNull":false)"},
      {R"("context_window":{"used_percentage":-5,"context_window_size":1000})",
       R"("usedPercent":-5.0,"remainingPercent":null,"contextWindowSize":1000,"usedTokens":null,"isNull":true)"},
      // Halves round away from zero.
      {R"("context_window":{"used_percentage":50,"context_window_size":3})",
       R"("usedPercent":50.0,"remainingPercent":null,"contextWindowSize":3,"usedTokens":2,"isNull":false)"},
      // Strings, nulls and negative counts are absent.
      {R"("context_window":{"used_percentage":"12","context_window_size":null,"total_input_tokens":-3,"total_output_tokens":"9"})",
       R"("usedPercent":null,"remainingPercent":null,"contextWindowSize":null,"usedTokens":null,"isNull":true)"},
      {R"("context_window":[1,2])",
       R"("usedPercent":null,"remainingPercent":null,"contextWindowSize":null,"usedTokens":null,"isNull":true)"},
      {R"("other":1)",
       R"("usedPercent":null,"remainingPercent":null,"contextWindowSize":null,"usedTokens":null,"isNull":true)"},
      // Sums and shares past the largest count stop there.
      {R"("context_window":{"total_input_tokens":18446744073709551615,"total_output_tokens":2})",
       R"("usedPercent":null,"remainingPercent":null,"contextWindowSize":null,"usedTokens":18446744073709551615,"isNull":false)"},
      {R"("context_window":{"used_percentage":1e300,"context_window_size":18446744073709551615})",
       R"("usedPercent":1e300,"remainingPercent":null,"contextWindowSize":18446744073709551615,"usedTokens":18446744073709551615,"isNull":false)"},
  };
  for (const auto& c : cases) EXPECT_EQ(values_of(c.window), c.values) << c.window;
}

TEST(ReadingFromReport, SessionIdTimeAndWorkingFolder) {
  std::optional<std::string> cwd;
  auto reading = reading_from_report(R"({"session_id":"abc","cwd":"/w/t1"})", kNow, &cwd);
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->claude_session_uuid, "abc");
  EXPECT_EQ(reading->received_at, kNow);  // no timestamp: the time of reading
  EXPECT_EQ(cwd, "/w/t1");

  cwd.reset();
  reading = reading_from_report(R"({"session_id":"abc","timestamp":5,"cwd":""})", kNow, &cwd);
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->received_at, kNow);
  EXPECT_EQ(cwd, std::nullopt);
  EXPECT_EQ(reading_from_report(R"({"session_id":"abc","timestamp":"yesterday"})", kNow)->received_at, "yesterday");

  for (const char* text : {R"({"session_id":""})", R"({"session_id":7})", R"({"cwd":"/w"})", "[]", "{", ""}) {
    EXPECT_EQ(reading_from_report(text, kNow), std::nullopt) << text;
  }
}

TEST(ContextJson, KeysInOrderNullsAndNonFiniteValues) {
  context_gauge::ContextReading empty{"s", "stage", "t1", "implementation", {}, {}, {}, {}, true, "T"};
  EXPECT_EQ(context_reading_json(empty),
            R"({"claudeSessionUuid":"s","ownerKind":"stage","ownerId":"t1","stage":"implementation",)"
            R"("usedPercent":null,"remainingPercent":null,"contextWindowSize":null,"usedTokens":null,)"
            R"("isNull":true,"receivedAt":"T"})");
  context_gauge::ContextReading odd = empty;
  odd.used_percent = std::numeric_limits<double>::infinity();
  odd.remaining_percent = std::nan("");
  EXPECT_NE(context_reading_json(odd).find(R"("usedPercent":null,"remainingPercent":null)"), std::string::npos);

  EXPECT_EQ(context_session_event_json({"s", "chat", "c1", "chat", true}),
            R"({"claudeSessionUuid":"s","ownerKind":"chat","ownerId":"c1","stage":"chat","resumed":true})");
  EXPECT_EQ(context_readings_json({}), "{}");
}

}  // namespace
}  // namespace korvane::agent_sessions
