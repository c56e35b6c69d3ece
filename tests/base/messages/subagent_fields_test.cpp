// The sub-agent field of the review guard's log.
#include "base/messages/subagent_fields.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace korvane::messages {
namespace {

// A string agent_type that is more than white space wins and is trimmed at its ends only, so "re
// viewer" keeps its inner space. A blank type falls through to agent_id, and a value of another
// JSON type counts as absent.
TEST(FormatSubagentFields, TypeWinsThenIdThenNothing) {
  struct Case {
    const char* request;
    std::optional<std::string> field;
  };
  const Case cases[] = {
      {R"({"agent_type":"  explorer  "})", "subagent:explorer"},
      {R"({"agent_type":"explorer","agent_id":"a1"})", "subagent:explorer"},
      {R"({"agent_type":"   ","agent_id":"a1"})", "subagent:a1"},
      {R"({"agent_type":"\u3000\t","agent_id":"\u00A0a1\u2028"})", "subagent:a1"},  // Unicode white space
      {R"({"agent_type":7})", std::nullopt},
      {R"({"agent_type":null,"agent_id":["a1"]})", std::nullopt},
      {R"({"agent_id":""})", std::nullopt},
      {R"({"agent_type":"re viewer"})", "subagent:re viewer"},
      {R"({})", std::nullopt},
      {R"("agent_type")", std::nullopt},
      {R"(null)", std::nullopt},
  };
  // The last two requests are valid JSON but no objects, so the formatter itself has to answer
  // nullopt for them.
  for (const auto& c : cases) {
    EXPECT_EQ(format_subagent_fields(nlohmann::json::parse(c.request)), c.field) << c.request;
  }
  EXPECT_EQ(main_agent_label(), "main");
}

}  // namespace
}  // namespace korvane::messages
