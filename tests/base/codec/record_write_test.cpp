// The record writer: declaration order, the write rules of absent and empty values, both
// layouts, the value-tree form, and round trips through both readers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/codec/demo_records.h"
#include "base/codec/json_parse.h"
#include "base/codec/record.h"

namespace korvane::codec {
namespace {

using demo::Ticket;

// Sets each field to a value that tests a writing rule: limits of the integer types, a false that
// must not be taken for absent, text that needs escapes, and an owner without a display name.
Ticket full_ticket() {
  Ticket t;
  t.id = "t-1";
  t.phase = 4294967295u;
  t.urgent = false;
  t.status = "tab\there \"quoted\" — é";
  t.severity = demo::Severity::medium;
  // Given out of order on purpose of the check below: a list keeps its order, while the approvals
  // on the next line come out sorted, "design" before "scope".
  t.tags = {"b", "a"};
  t.approvals = Map<std::string>{{"scope", "2026-01-01T00:00:00Z"}, {"design", ""}};
  t.owner = demo::Owner{"me", std::nullopt};
  // The doubles cover the switch between notations: 1e15 is written out as 1000000000000000.0,
  // while 1e21 and 1.5e-7 keep an exponent. The -0.0 must keep its sign.
  t.intel = nlohmann::json::parse(R"({"z":[1.5e-7,1e21,1e15],"a":{"y":null,"x":-0.0}})");
  // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal, and
  // the minus would be applied only afterwards.
  t.delta = -9223372036854775807 - 1;
  t.score = 12.0;
  t.note = "n";
  return t;
}

// A ticket built in code has a delta of 0; the 7 seen when reading is what the reader fills in for
// a missing key, not the member's initial value.
TEST(RecordWrite, GoldenForms) {
  const struct {
    Ticket ticket;
    std::string compact;
    std::string pretty;
  } cases[] = {
      {Ticket{.id = "a", .phase = 0, .status = "open", .severity = demo::Severity::high},
       R"({"id":"a","phase":0,"status":"open","severity":"high","delta":0,"score":0.0,"note":null})",
       "{\n  \"id\": \"a\",\n  \"phase\": 0,\n  \"status\": \"open\",\n  \"severity\": \"high\",\n"
       "  \"delta\": 0,\n  \"score\": 0.0,\n  \"note\": null\n}"},
      {full_ticket(),
       R"({"id":"t-1","phase":4294967295,"urgent":false,"status":"tab\there \"quoted\" — é","severity":"medium","tags":["b","a"],"approvals":{"design":"","scope":"2026-01-01T00:00:00Z"},"owner":{"login":"me"},"intel":{"a":{"x":-0.0,"y":null},"z":[1.5e-7,1e21,1000000000000000.0]},"delta":-9223372036854775808,"score":12.0,"note":"n"})",
       "{\n"
       "  \"id\": \"t-1\",\n"
       "  \"phase\": 4294967295,\n"
       "  \"urgent\": false,\n"
       "  \"status\": \"tab\\there \\\"quoted\\\" — é\",\n"
       "  \"severity\": \"medium\",\n"
       "  \"tags\": [\n"
       "    \"b\",\n"
       "    \"a\"\n"
       "  ],\n"
       "  \"approvals\": {\n"
       "    \"design\": \"\",\n"
       "    \"scope\": \"2026-01-01T00:00:00Z\"\n"
       "  },\n"
       "  \"owner\": {\n"
       "    \"login\": \"me\"\n"
       "  },\n"
       "  \"intel\": {\n"
       "    \"a\": {\n"
       "      \"x\": -0.0,\n"
       "      \"y\": null\n"
       "    },\n"
       "    \"z\": [\n"
       "      1.5e-7,\n"
       "      1e21,\n"
       "      1000000000000000.0\n"
       "    ]\n"
       "  },\n"
       "  \"delta\": -9223372036854775808,\n"
       "  \"score\": 12.0,\n"
       "  \"note\": \"n\"\n"
       "}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_compact(c.ticket), c.compact);
    EXPECT_EQ(to_pretty(c.ticket), c.pretty);
    EXPECT_EQ(to_value(c.ticket), parse_json(c.compact).value());
  }
}

// Only tags, which is empty here, disappears. The empty approvals and intel are present values and
// appear as {} and [], which keeps them distinct from absent ones.
TEST(RecordWrite, EmptyPresentValuesAreWrittenUnlessOmitIfEmpty) {
  Ticket t{.id = "a", .status = "", .severity = demo::Severity::low};
  t.approvals = Map<std::string>{};
  t.intel = nlohmann::json::array();
  EXPECT_EQ(
      to_compact(t),
      R"({"id":"a","phase":0,"status":"","severity":"low","approvals":{},"intel":[],"delta":0,"score":0.0,"note":null})");
}

// JSON has no spelling for infinity or NaN, so null takes their place in the text and in the tree
// alike.
TEST(RecordWrite, NonFiniteDoublesAreNull) {
  Ticket t{.id = "a", .status = "s"};
  t.score = std::numeric_limits<double>::infinity();
  EXPECT_NE(to_compact(t).find(R"("score":null)"), std::string::npos);
  t.score = std::nan("");
  EXPECT_TRUE(to_value(t)["score"].is_null());
}

// The second ticket comes back equal only because its delta of 0 is written out; if it were
// dropped, the reader would fill in 7.
TEST(RecordWrite, RoundTripsThroughBothReaders) {
  const Ticket tickets[] = {
      full_ticket(),
      Ticket{.id = "", .status = "\x01\x1f\\/", .severity = demo::Severity::critical},
  };
  for (const auto& t : tickets) {
    EXPECT_EQ(from_text<Ticket>(to_pretty(t)).value(), t);
    EXPECT_EQ(from_text<Ticket>(to_compact(t)).value(), t);
    EXPECT_EQ(from_value<Ticket>(to_value(t)).value(), t);
  }
  // An empty list of children is written as [], unlike the tags of a ticket, and a node without a
  // lane leaves that key out.
  demo::Node tree{
      "root", {{"a", {}, demo::Lane::slow}, {"b", {{"c", {}, std::nullopt}}, std::nullopt}}, demo::Lane::fast};
  EXPECT_EQ(
      to_compact(tree),
      R"({"name":"root","children":[{"name":"a","children":[],"lane":"slow"},{"name":"b","children":[{"name":"c","children":[]}]}],"lane":"fast"})");
  EXPECT_EQ(from_text<demo::Node>(to_pretty(tree)).value(), tree);
}

TEST(RecordWrite, InvalidUtf8InTextIsRepaired) {
  Ticket t{.id = "a\xFFz", .status = "s"};
  const std::string text = to_compact(t);
  // The stray 0xFF becomes U+FFFD, three bytes in UTF-8, so the 13 bytes compared run up to the
  // closing quote of the id. Such text does not round-trip: the repaired form is what is read
  // back.
  EXPECT_EQ(text.substr(0, 13), "{\"id\":\"a\xEF\xBF\xBDz\"");
  EXPECT_EQ(from_text<Ticket>(text).value().id, "a\xEF\xBF\xBDz");
}

TEST(RecordWrite, EnumNamesBothWays) {
  EXPECT_EQ(enum_name(demo::Severity::medium), "medium");
  EXPECT_EQ(enum_from_name<demo::Severity>("low"), demo::Severity::low);
  // An unknown name gives an empty optional here, and case matters as it does when a record is
  // read.
  EXPECT_EQ(enum_from_name<demo::Severity>("Low"), std::nullopt);
}

}  // namespace
}  // namespace korvane::codec
