// The compact-form check holds for exactly the writer's compact text of a value: every
// other text (one byte changed anywhere, cut short, run on, spaced) fails, for records
// with every kind of field, and one check serves value after value.
#include "base/codec/compact_form.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/demo_records.h"
#include "base/codec/record.h"

namespace korvane::codec {
namespace {

using demo::Lane;
using demo::Node;
using demo::Owner;
using demo::Severity;
using demo::Ticket;

// Takes the writer's compact text of several tickets and a tree of nodes as the reference and
// tries the check on that text and on near misses. tickets supplies values that stress escapes,
// number limits and optional fields, and expect_exactly_its_form derives the altered texts. The
// last test goes the other way, with spellings that the reader takes for the same value. Within a
// test one check object is used throughout, so anything left over from a failed comparison would
// disturb a later one.
std::vector<Ticket> tickets() {
  Ticket bare;
  bare.id = "T-1";
  Ticket full;
  full.id = "T-2 \"quoted\" \\ back\tslash\n\x01 caf\xC3\xA9 \xF0\x9F\x98\x80 long enough to take whole words";
  full.phase = std::numeric_limits<std::uint32_t>::max();
  full.urgent = false;
  full.status = "";
  full.severity = Severity::low;
  full.tags = {"a", "", "b\"c"};
  full.approvals = Map<std::string>{{"lead", "yes"}, {"qa\xC3\xA9", "no"}};
  full.owner = Owner{"ann", "Ann \xE2\x80\x94 A."};
  full.intel = nlohmann::json::parse(R"({"z":[1,2.5,null,{"k":"v"}],"a":-3,"m":"\u00e9"})");
  full.delta = std::numeric_limits<std::int64_t>::min();
  // The sum is not exactly 0.3 and is written with all its digits, as 0.30000000000000004.
  full.score = 0.1 + 0.2;
  full.note = "n";
  Ticket repaired;  // text that is not UTF-8, which the writer repairs
  repaired.id = "bad \xFF byte";
  repaired.score = 1e21;
  return {bare, full, repaired};
}

template <class T>
void expect_exactly_its_form(CompactFormCheck& check, const T& value) {
  const std::string text = to_compact(value);
  SCOPED_TRACE(text);
  EXPECT_TRUE(check.holds(value, text));
  // Each position serves twice, with its byte changed and as the place where the text is cut.
  // Position 0 covers the empty text.
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    // An 'x' becomes 'y' so that the byte really differs at every position.
    changed[at] = changed[at] == 'x' ? 'y' : 'x';
    EXPECT_FALSE(check.holds(value, changed)) << "byte " << at << " changed";
    EXPECT_FALSE(check.holds(value, std::string_view(text).substr(0, at))) << "cut at " << at;
  }
  EXPECT_FALSE(check.holds(value, text + " "));
  EXPECT_FALSE(check.holds(value, text + "}"));
  EXPECT_FALSE(check.holds(value, " " + text));
  EXPECT_FALSE(check.holds(value, to_pretty(value))) << "the pretty layout is another form";
  EXPECT_TRUE(check.holds(value, text)) << "a failed check leaves nothing behind";
}

TEST(CompactFormCheck, HoldsForTheWritersCompactTextAndNoOther) {
  CompactFormCheck check;
  for (const Ticket& ticket : tickets()) expect_exactly_its_form(check, ticket);
  Node tree{"root", {Node{"a", {}, Lane::fast}, Node{"b", {Node{"c", {}, std::nullopt}}, Lane::slow}}, std::nullopt};
  expect_exactly_its_form(check, tree);
}

TEST(CompactFormCheck, ATextThatReadsAsTheSameValueIsNotItsForm) {
  CompactFormCheck check;
  Ticket ticket;
  ticket.id = "caf\xC3\xA9";
  ticket.score = 0.5;
  // 7 is also the value the reader fills in when delta is absent, which the last case below
  // depends on.
  ticket.delta = 7;
  const std::string text = to_compact(ticket);
  ASSERT_TRUE(check.holds(ticket, text));
  // Reads the altered text back and expects an equal ticket, so a refusal can only be due to the
  // spelling. The text to replace must occur, because replace throws when find comes back
  // empty-handed.
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string other = text;
    other.replace(other.find(from), from.size(), to);
    EXPECT_EQ(from_text<Ticket>(other).value(), ticket) << other;
    return other;
  };
  EXPECT_FALSE(check.holds(ticket, replaced("caf\xC3\xA9", "caf\\u00e9"))) << "an escape the writer does not make";
  EXPECT_FALSE(check.holds(ticket, replaced("0.5", "0.50")));
  EXPECT_FALSE(check.holds(ticket, replaced("0.5", "5e-1")));
  EXPECT_FALSE(check.holds(ticket, replaced("\"id\":", "\"id\" :")));
  EXPECT_FALSE(check.holds(ticket, replaced(",\"delta\":7", ""))) << "a default left out";
}

}  // namespace
}  // namespace korvane::codec
