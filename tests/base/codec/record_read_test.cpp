// The record reader's rules, through the text reader and again through the value-tree
// reader: exact messages, precedence (duplicate, first missing in declaration order),
// null handling per presence, unknown keys, enumerations and the array form.
#include <gtest/gtest.h>

#include <string>

#include "base/codec/demo_records.h"
#include "base/codec/json_parse.h"
#include "base/codec/record.h"

namespace korvane::codec {
namespace {

using demo::Ticket;

constexpr const char* kSame = "";  // the value path gives the text message without position

// One input with the outcome of both readers. Success and failure share a string, so one table can
// mix records and errors.
struct Case {
  std::string input;
  std::string expected;                // compact form of the record read, or the error text
  std::string value_expected = kSame;  // the value path's result where it differs
};

// Writing the record back out makes defaults visible in the comparison: a field the input left out
// shows up with the value it was given.
std::string read_text(const std::string& input) {
  auto ticket = from_text<Ticket>(input);
  return ticket ? to_compact(*ticket) : ticket.error().text();
}

// The tree is built by parse_json first, so syntax errors never reach the record reader on this
// path, and a key that is repeated has already shrunk to its last value. Cases touched by either
// need their own value_expected.
std::string read_value(const std::string& input) {
  auto tree = parse_json(input);
  if (!tree) return "unparsable";
  auto ticket = from_value<Ticket>(*tree);
  return ticket ? to_compact(*ticket) : ticket.error().text();
}

std::string without_position(const std::string& text) {
  const auto at = text.rfind(" at line ");
  return at == std::string::npos ? text : text.substr(0, at);
}

// What a ticket with only the two required fields looks like when written back: status, severity,
// delta and score show the reader's defaults and note is written as null, while urgent, tags,
// approvals, owner and intel are left out.
const std::string kMinimal =
    R"({"id":"a","phase":1,"status":"open","severity":"high","delta":7,"score":0.0,"note":null})";

void run_cases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->input);
    EXPECT_EQ(read_text(c->input), c->expected);
    // This drops only the value path; the text result has been checked by now. It marks inputs
    // that parse_json refuses, for which there is no tree to read.
    if (c->value_expected == "skip") continue;
    // A case without its own value result must give the same record, or the same message less its
    // position, since a tree holds no lines or columns.
    const std::string expected_value = c->value_expected.empty() ? without_position(c->expected) : c->value_expected;
    EXPECT_EQ(read_value(c->input), expected_value);
  }
}

// A missing field is known only at the closing brace, so that is the place reported: column 11 for
// {"phase":1}. A repeated key is refused at its closing quote, before its value is read, and
// therefore wins over missing fields. On the value path repeats of one spelling are gone, but
// `score` and `points` are two keys in the tree and still clash there.
TEST(RecordRead, PresenceRulesAndPrecedence) {
  const Case cases[] = {
      {R"({"id":"a","phase":1})", kMinimal},
      {"\n {\"phase\" : 1 ,\t\"id\":\"a\"}\n\n", kMinimal},
      {"{}", "missing field `id` at line 1 column 2"},
      {R"({"phase":1})", "missing field `id` at line 1 column 11"},
      {"{\"phase\":1\n}", "missing field `id` at line 2 column 1"},
      {R"({"id":"a"})", "missing field `phase` at line 1 column 10"},
      {R"({"status":"x","severity":"low"})", "missing field `id` at line 1 column 31"},
      // A duplicate is reported where it stands, before any missing key.
      {R"({"id":"a","id":"b","phase":1})", "duplicate field `id` at line 1 column 14",
       R"({"id":"b","phase":1,"status":"open","severity":"high","delta":7,"score":0.0,"note":null})"},
      {R"({"id":"a","id" :"b"})", "duplicate field `id` at line 1 column 15", "missing field `phase`"},
      // Unknown keys are skipped whatever they hold, and may repeat.
      {R"({"x":1,"id":"a","x":{"y":[1,{"z":null}]},"Phase":2,"phase":1})", kMinimal},
      {R"({"id":"a","phase":1,"x":[1,}})", "expected value at line 1 column 28", "skip"},
      {R"({"id":"a","phase":1,"x":{"y":1,}})", "trailing comma at line 1 column 32", "skip"},
      {R"({"id":null,"phase":1})", "invalid type: null, expected a string at line 1 column 10"},
      {R"({"id":"a","phase":1,"urgent":null,"owner":null,"intel":null,"approvals":null})", kMinimal},
      {R"({"id":"a","phase":1,"urgent":"yes"})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 34"},
      {R"({"id":"a","phase":1,"urgent":1})", "invalid type: integer `1`, expected a boolean at line 1 column 30"},
      // Defaulted: missing takes the default, null is refused.
      {R"({"id":"a","phase":1,"status":null})", "invalid type: null, expected a string at line 1 column 33"},
      {R"({"id":"a","phase":1,"severity":null})", "invalid type: null, expected string or map at line 1 column 35"},
      // Nullable default: null takes the default too.
      {R"({"id":"a","phase":1,"tags":null})", kMinimal},
      {R"({"id":"a","phase":1,"tags":[]})", kMinimal},
      {R"({"id":"a","phase":1,"tags":"x"})", "invalid type: string \"x\", expected a sequence at line 1 column 30"},
      {R"({"id":"a","phase":1,"tags":["x",3]})", "invalid type: integer `3`, expected a string at line 1 column 33"},
      {R"({"id":"a","phase":1,"delta":-9223372036854775808,"score":3,"note":"n"})",
       R"({"id":"a","phase":1,"status":"open","severity":"high","delta":-9223372036854775808,"score":3.0,"note":"n"})"},
      {R"({"id":"a","phase":1,"delta":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 47"},
      {R"({"id":"a","phase":1,"score":"1"})", "invalid type: string \"1\", expected f64 at line 1 column 31"},
      // An alias reads the same field, so it counts as a second spelling of it.
      {R"({"id":"a","phase":1,"points":2.5})",
       R"({"id":"a","phase":1,"status":"open","severity":"high","delta":7,"score":2.5,"note":null})"},
      {R"({"id":"a","phase":1,"score":1,"points":2})", "duplicate field `score` at line 1 column 38"},
  };
  run_cases(std::begin(cases), std::end(cases));
}

// A number of the right kind but outside the range is an "invalid value", while a double is an
// "invalid type" even when it is whole, such as 5.0 or 1e3. 4294967296 is just past 32 bits and
// still an integer; 18446744073709551616 is past 64 bits, was read as a double, and so gets the
// other message. A wrong scalar is placed at its last byte, an array or object at the byte before
// its bracket, because it is refused without being entered.
TEST(RecordRead, UnsignedRange) {
  const Case cases[] = {
      {R"({"id":"a","phase":4294967295})",
       R"({"id":"a","phase":4294967295,"status":"open","severity":"high","delta":7,"score":0.0,"note":null})"},
      {R"({"id":"a","phase":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 20"},
      {R"({"id":"a","phase":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
      {R"({"id":"a","phase":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u32 at line 1 column 38"},
      {R"({"id":"a","phase":1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 21"},
      {R"({"id":"a","phase":5.0})", "invalid type: floating point `5.0`, expected u32 at line 1 column 21"},
      {R"({"id":"a","phase":1e3})", "invalid type: floating point `1000.0`, expected u32 at line 1 column 21"},
      {R"({"id":"a","phase":-0})", "invalid type: floating point `-0.0`, expected u32 at line 1 column 20"},
      {R"({"id":"a","phase":"7"})", "invalid type: string \"7\", expected u32 at line 1 column 21"},
      {R"({"id":"a","phase":[1]})", "invalid type: sequence, expected u32 at line 1 column 18"},
      {R"({"id":"a","phase":{}})", "invalid type: map, expected u32 at line 1 column 18"},
      {R"({"id":"a","phase":true})", "invalid type: boolean `true`, expected u32 at line 1 column 22"},
      {R"({"id":"a","phase":tru})", "expected ident at line 1 column 22", "skip"},
  };
  run_cases(std::begin(cases), std::end(cases));
}

// A variant is written as its name or as an object with that name as the one key and null as its
// value. Names are matched with their case, so "High" is unknown. An object with no entry or with
// two is of the wrong kind, and that comes before any complaint about its names: {"x":null} is an
// unknown variant, but {"x":null,"y":1} is not a variant at all. An array is reported at its
// closing bracket here, not ahead of it as for numbers.
TEST(RecordRead, Enumerations) {
  const Case cases[] = {
      {R"({"id":"a","phase":1,"severity":"low"})",
       R"({"id":"a","phase":1,"status":"open","severity":"low","delta":7,"score":0.0,"note":null})"},
      {R"({"id":"a","phase":1,"severity":{"medium":null}})",
       R"({"id":"a","phase":1,"status":"open","severity":"medium","delta":7,"score":0.0,"note":null})"},
      {R"({"id":"a","phase":1,"severity":{ "medium" : null }})",
       R"({"id":"a","phase":1,"status":"open","severity":"medium","delta":7,"score":0.0,"note":null})"},
      {R"({"id":"a","phase":1,"severity":"High"})",
       "unknown variant `High`, expected one of `critical`, `high`, `medium`, `low` at line 1 "
       "column 37"},
      {R"({"id":"a","phase":1,"severity":{"x":null}})",
       "unknown variant `x`, expected one of `critical`, `high`, `medium`, `low` at line 1 column 35"},
      // Both paths share one rule: neither a name nor a one-name object is of the wrong kind.
      {R"({"id":"a","phase":1,"severity":1})", "invalid type: integer `1`, expected string or map at line 1 column 32"},
      {R"({"id":"a","phase":1,"severity":["low"]})",
       "invalid type: sequence, expected string or map at line 1 column 38"},
      {R"({"id":"a","phase":1,"severity":{"low":1}})", "invalid type: integer `1`, expected unit at line 1 column 39"},
      {R"({"id":"a","phase":1,"severity":{"low":null,"high":null}})",
       "invalid type: map, expected string or map at line 1 column 55"},
      {R"({"id":"a","phase":1,"severity":{"x":null,"y":1}})",
       "invalid type: map, expected string or map at line 1 column 47"},
      {R"({"id":"a","phase":1,"severity":{}})", "invalid type: map, expected string or map at line 1 column 33"},
      {R"({"id":"a","phase":1,"severity":{"low":null,}})", "trailing comma at line 1 column 44", "skip"},
      {R"({"id":"a","phase":1,"severity":{"low":null)", "EOF while parsing an object at line 1 column 42", "skip"},
      {R"({"id":"a","phase":1,"severity":{"low" null}})", "expected `:` at line 1 column 39", "skip"},
      {R"({"id":"a","phase":1,"severity":{1:null}})",
       "invalid type: integer `1`, expected variant identifier at line 1 column 33", "skip"},
  };
  run_cases(std::begin(cases), std::end(cases));

  // With just two variants the list of names reads "`fast` or `slow`" instead of "one of", so the
  // wording depends on how many there are.
  auto node = from_text<demo::Node>(R"({"name":"n","lane":"medium"})");
  ASSERT_FALSE(node.has_value());
  EXPECT_EQ(node.error().text(), "unknown variant `medium`, expected `fast` or `slow` at line 1 column 27");
}

// Repeated keys are an error only for the fields of a record. In a map like approvals the last one
// wins, so "s" ends up as "2". Maps and free values come back with their keys sorted, whatever the
// order of the input.
TEST(RecordRead, NestedRecordsMapsAndFreeValues) {
  // An owner given as an array needs both elements, with null standing for no display name,
  // although the keyed form may leave that field out.
  const Case cases[] = {
      {R"({"id":"a","phase":1,"owner":{"login":"me","displayName":"Me"},"approvals":{"s":"1","s":"2","a":"0"},"intel":{"b":1,"a":[{"d":1,"c":2}]}})",
       R"({"id":"a","phase":1,"status":"open","severity":"high","approvals":{"a":"0","s":"2"},"owner":{"login":"me","displayName":"Me"},"intel":{"a":[{"c":2,"d":1}],"b":1},"delta":7,"score":0.0,"note":null})"},
      {R"({"id":"a","phase":1,"owner":["me",null]})",
       R"({"id":"a","phase":1,"status":"open","severity":"high","owner":{"login":"me"},"delta":7,"score":0.0,"note":null})"},
      {R"({"id":"a","phase":1,"owner":{}})", "missing field `login` at line 1 column 30"},
      {R"({"id":"a","phase":1,"owner":["me"]})",
       "invalid length 1, expected struct Owner with 2 elements at line 1 column 34"},
      {R"({"id":"a","phase":1,"owner":"me"})",
       "invalid type: string \"me\", expected struct Owner at line 1 column 32"},
      {R"({"id":"a","phase":1,"owner":{"login":7}})",
       "invalid type: integer `7`, expected a string at line 1 column 38"},
      {R"({"id":"a","phase":1,"approvals":[]})", "invalid type: sequence, expected a map at line 1 column 32"},
      {R"({"id":"a","phase":1,"approvals":{"s":true}})",
       "invalid type: boolean `true`, expected a string at line 1 column 41"},
      {R"({"id":"a","phase":1,"intel":"just text"})",
       R"({"id":"a","phase":1,"status":"open","severity":"high","intel":"just text","delta":7,"score":0.0,"note":null})"},
  };
  run_cases(std::begin(cases), std::end(cases));
}

// The elements fill the fields in declaration order: id, phase, urgent, status, severity, tags,
// approvals, owner, intel, delta, score, note. The first case stops after intel, and the last
// three take 7, 0.0 and null. Stopping before urgent is refused with the length found, even though
// the keyed form may omit it. A thirteenth element is refused at its first byte in text, whereas
// the value path sees the whole array and names its length.
TEST(RecordRead, ArrayForm) {
  const Case cases[] = {
      {R"(["a",1,null,"open","high",[],null,null,null])", kMinimal},
      {R"(["a",1,true,"s","low",["t"],{"k":"v"},["me","Me"],[1],-2,0.5,"n"])",
       R"({"id":"a","phase":1,"urgent":true,"status":"s","severity":"low","tags":["t"],"approvals":{"k":"v"},"owner":{"login":"me","displayName":"Me"},"intel":[1],"delta":-2,"score":0.5,"note":"n"})"},
      {"[]", "invalid length 0, expected struct Ticket with 12 elements at line 1 column 2"},
      {R"(["a",1])", "invalid length 2, expected struct Ticket with 12 elements at line 1 column 7"},
      {R"(["a",1,null,null])", "invalid type: null, expected a string at line 1 column 16"},
      {R"(["a",1,null,"open","high",[],null,null,null,1,2,null,"surplus"])", "trailing characters at line 1 column 54",
       "invalid length 13, expected fewer elements in array"},
      {R"(["a",1,null,"open","high",[],null,null,null,1,2,null,])", "trailing comma at line 1 column 54", "skip"},
      {R"(["a",1 "x"])", "expected `,` or `]` at line 1 column 8", "skip"},
      {R"("a")", "invalid type: string \"a\", expected struct Ticket at line 1 column 3"},
      {"5", "invalid type: integer `5`, expected struct Ticket at line 1 column 1"},
      {"null", "invalid type: null, expected struct Ticket at line 1 column 4"},
      {R"({"id":"a","phase":1} x)", "trailing characters at line 1 column 22", "skip"},
      {R"({"id":"a","phase":1}])", "trailing characters at line 1 column 21", "skip"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1", "skip"},
      {"", "EOF while parsing a value at line 1 column 0", "skip"},
  };
  run_cases(std::begin(cases), std::end(cases));
}

TEST(RecordRead, NestingLimitCountsOnlyLevelsReadInto) {
  // The value of an unknown key is skipped and does not count towards the limit, so 200 levels
  // pass here, where parse_json would stop at the 128th.
  const std::string deep_unknown = R"({"id":"a","phase":1,"x":)" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_TRUE(from_text<Ticket>(deep_unknown).has_value());

  // The record is level 1; a free value nested 127 more levels reaches the limit.
  const std::string deep_intel =
      R"({"id":"a","phase":1,"intel":)" + std::string(127, '[') + std::string(127, ']') + "}";
  const auto result = from_text<Ticket>(deep_intel);
  ASSERT_FALSE(result.has_value());
  // The text before the first bracket is 28 bytes long, so the 127th bracket, level 128 with the
  // record counted, stands at 28 + 127 = 155.
  EXPECT_EQ(result.error().text(), "recursion limit exceeded at line 1 column 155");
  // One level less makes 127 with the record, the deepest that is still read.
  const std::string ok_intel = R"({"id":"a","phase":1,"intel":)" + std::string(126, '[') + std::string(126, ']') + "}";
  EXPECT_TRUE(from_text<Ticket>(ok_intel).has_value());

  std::string nodes;
  // Each round opens an object and an array, so 64 rounds make 128 levels and the last bracket
  // meets the limit. Typed records and lists therefore count just as free values do.
  for (int i = 0; i < 64; ++i) nodes += R"({"name":"n","children":[)";
  const auto node = from_text<demo::Node>(nodes);
  ASSERT_FALSE(node.has_value());
  // `message` holds the bare text; the position is added by text().
  EXPECT_EQ(node.error().message, "recursion limit exceeded");
}

// The path is kept apart from the message, whose text names only the kinds involved, so a caller
// can tell which of several nested fields was wrong.
TEST(RecordRead, ErrorsNameTheFieldPath) {
  const auto ticket = from_text<Ticket>(R"({"id":"a","phase":1,"owner":{"login":7}})");
  ASSERT_FALSE(ticket.has_value());
  EXPECT_EQ(ticket.error().path, "owner.login");
  const auto node = from_text<demo::Node>(R"({"name":"n","children":[{"name":"c"},{"name":1}]})");
  ASSERT_FALSE(node.has_value());
  // List positions count from 0, so the second child is [1].
  EXPECT_EQ(node.error().path, "children[1].name");
}

}  // namespace
}  // namespace korvane::codec
