// Command arguments through both entry points: a parsed argument object and argument text.
#include "base/codec/command_args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/codec/demo_records.h"
#include "base/codec/json_parse.h"

namespace korvane::codec {
namespace {

// Reads one argument both ways and checks that they agree.
template <class T>
Result<T> both(const std::string& args_text, std::string_view key, std::string_view command) {
  // The text must be well-formed JSON here, because the failures under test are those of reading
  // one argument, not of parsing the whole.
  const auto tree = parse_json(args_text).value();
  auto from_tree = command_arg<T>(tree, key, command);
  const auto args = CommandArgs::parse(args_text).value();
  auto from_text = command_arg<T>(args, key, command);
  EXPECT_EQ(from_tree.has_value(), from_text.has_value()) << args_text;
  // The messages are compared only when both readings failed, since a successful result has no
  // error to ask for. A disagreement is already reported by the check above.
  if (!from_tree && !from_text) {
    EXPECT_EQ(from_tree.error(), from_text.error());
  }
  // Callers get the reading from the parsed tree, so the values and messages they compare come
  // from that path.
  return from_tree;
}

TEST(CommandArg, WrapsEveryReadingFailure) {
  // Integers outside the range, such as -1 and 4294967296 (one more than the u32 maximum), are an
  // invalid value, while 1.5 and null are an invalid type. An absent key and arguments that are an
  // array instead of an object both end as a missing key.
  const struct {
    std::string args;
    std::string error;
  } u32_cases[] = {
      {R"({"id":"t","phase":-1})",
       "invalid args `phase` for command `approve_phase`: invalid value: integer `-1`, expected u32"},
      {R"({"id":"t","phase":1.5})",
       "invalid args `phase` for command `approve_phase`: invalid type: floating point `1.5`, "
       "expected u32"},
      {R"({"id":"t","phase":4294967296})",
       "invalid args `phase` for command `approve_phase`: invalid value: integer `4294967296`, "
       "expected u32"},
      {R"({"id":"t","phase":null})",
       "invalid args `phase` for command `approve_phase`: invalid type: null, expected u32"},
      {R"({"id":"t"})",
       "invalid args `phase` for command `approve_phase`: command approve_phase missing required "
       "key phase"},
      {R"(["t",1])",
       "invalid args `phase` for command `approve_phase`: command approve_phase missing required "
       "key phase"},
  };
  for (const auto& c : u32_cases) {
    SCOPED_TRACE(c.args);
    const auto phase = both<std::uint32_t>(c.args, "phase", "approve_phase");
    ASSERT_FALSE(phase.has_value());
    EXPECT_EQ(phase.error(), c.error);
  }

  // A number inside quotes is not converted.
  EXPECT_EQ(both<std::uint64_t>(R"({"number":"12"})", "number", "merge_pull_request").error(),
            "invalid args `number` for command `merge_pull_request`: invalid type: string \"12\", "
            "expected u64");
  // The message describes the offending element, 3, and not the list that holds it.
  EXPECT_EQ(
      both<std::vector<std::string>>(R"({"movedIn":["a",3]})", "movedIn", "submit_scope_reclassifications").error(),
      "invalid args `movedIn` for command `submit_scope_reclassifications`: invalid type: "
      "integer `3`, expected a string");
  EXPECT_EQ(both<Map<std::string>>(R"({"models":[]})", "models", "set_stage_models").error(),
            "invalid args `models` for command `set_stage_models`: invalid type: sequence, expected "
            "a map");
  EXPECT_EQ(both<demo::Severity>(R"({"s":1})", "s", "c").error(),
            "invalid args `s` for command `c`: invalid type: integer `1`, expected string or map");
  // A map is one of the expected shapes, yet one with two keys does not name a single variant and
  // is refused with the same words as a number.
  EXPECT_EQ(both<demo::Severity>(R"({"s":{"low":null,"high":null}})", "s", "c").error(),
            "invalid args `s` for command `c`: invalid type: map, expected string or map");
  // A record may also be given as an array, read by position: "me" is the login, null the display
  // name, and the third element has no field left to go to.
  EXPECT_EQ(both<demo::Owner>(R"({"o":["me",null,3]})", "o", "c").error(),
            "invalid args `o` for command `c`: invalid length 3, expected fewer elements in array");
  EXPECT_EQ(both<demo::Owner>(R"({"o":{}})", "o", "c").error(),
            "invalid args `o` for command `c`: missing field `login`");
}

TEST(CommandArg, OptionalArgumentsAndValues) {
  // For an optional argument, null and an absent key read alike, and neither is reported as a
  // missing key.
  EXPECT_EQ(both<std::optional<std::string>>(R"({"mode":null})", "mode", "start_stage_agent").value(), std::nullopt);
  EXPECT_EQ(both<std::optional<std::string>>(R"({})", "mode", "start_stage_agent").value(), std::nullopt);
  EXPECT_EQ(both<std::optional<std::string>>(R"({"mode":"x","extra":[1]})", "mode", "s").value(), "x");
  // nlohmann::json keeps object keys sorted, so "a" comes out before "b" whatever the input order.
  EXPECT_EQ(both<std::optional<nlohmann::json>>(R"({"traits":{"b":1,"a":2}})", "traits", "t").value()->dump(),
            R"({"a":2,"b":1})");
  EXPECT_EQ(both<Map<std::string>>(R"({"models":{}})", "models", "set_stage_models").value().size(), 0u);
  const auto owner = both<demo::Owner>(R"({"o":{"displayName":null,"login":"me"}})", "o", "c").value();
  EXPECT_EQ(owner, (demo::Owner{"me", std::nullopt}));
}

TEST(CommandArg, ArgumentTextRefusesAKeyGivenTwiceInsideARecord) {
  // Two repeats at different depths: login twice inside "o", and "o2" twice among the arguments.
  // Parsing accepts both, and the first is reported only when "o" is read as a record. A parsed
  // tree no longer holds the repeat, so this test does not go through both.
  const std::string text = R"({"o":{"login":"a","login":"b"},"o2":1,"o2":{"login":"c"}})";
  const auto args = CommandArgs::parse(text).value();
  EXPECT_EQ(command_arg<demo::Owner>(args, "o", "c").error(),
            "invalid args `o` for command `c`: duplicate field `login`");
  // A repeated argument keeps its last value, as a parsed tree would.
  EXPECT_EQ(command_arg<demo::Owner>(args, "o2", "c").value().login, "c");

  // Columns count from 1 and point at the character where reading stopped: the closing brace at 8
  // here, the second opening brace at 4 below.
  EXPECT_EQ(CommandArgs::parse(R"({"a":1,})").error().text(), "trailing comma at line 1 column 8");
  EXPECT_EQ(CommandArgs::parse("{} {}").error().text(), "trailing characters at line 1 column 4");
}

}  // namespace
}  // namespace korvane::codec
