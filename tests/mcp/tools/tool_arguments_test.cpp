// The argument readers every handler shares, as tables of JSON values.
#include "mcp/tools/tool_arguments.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace korvane::mcp {
namespace {

using nlohmann::json;

// Feeds JSON values to the integer and string argument readers and checks that the required and
// optional variants agree. Where the required reader gives its error text, the optional one must
// give nullopt for the same arguments. Integers may arrive as numbers or as decimal texts, while
// strings are taken unchanged.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(RequiredIntegerArg, ReadsIntegersFromNumbersAndDecimalTexts) {
  struct Case {
    const char* what;
    json value;  // null stands for an absent key when `absent`
    std::optional<std::int64_t> read;
    bool absent = false;
  };
  const std::vector<Case> cases = {
      {"number", json::parse("3"), 3},
      {"negative number", json::parse("-3"), -3},
      {"text", "3", 3},
      {"text with blanks", " 3 ", 3},
      {"text with Unicode blanks", "\u00a03\u2003", 3},
      {"plus sign", "+3", 3},
      {"minus sign", "-3", -3},
      {"largest as text", "9223372036854775807", kMax},
      {"smallest as text", "-9223372036854775808", kMin},
      {"largest as number", json::parse("9223372036854775807"), kMax},
      {"smallest as number", json::parse("-9223372036854775808"), kMin},
      {"one past the largest as text", "9223372036854775808", std::nullopt},
      {"one past the largest as number", json::parse("9223372036854775808"), std::nullopt},
      {"largest unsigned number", json::parse("18446744073709551615"), std::nullopt},
      {"below the smallest", json::parse("-9223372036854775809"), std::nullopt},
      {"fraction", json::parse("3.5"), std::nullopt},
      {"whole fraction", json::parse("3.0"), std::nullopt},
      {"exponent", json::parse("1e3"), std::nullopt},
      {"fraction as text", "4.0", std::nullopt},
      {"empty text", "", std::nullopt},
      {"blank text", "  ", std::nullopt},
      {"lone plus", "+", std::nullopt},
      {"lone minus", "-", std::nullopt},
      {"two signs", "+-3", std::nullopt},
      {"trailing letter", "3a", std::nullopt},
      {"hexadecimal", "0x10", std::nullopt},
      {"inner blank", "3 4", std::nullopt},
      {"true", true, std::nullopt},
      {"null", nullptr, std::nullopt},
      {"array", json::array({3}), std::nullopt},
      {"object", json{{"n", 3}}, std::nullopt},
      {"absent", nullptr, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An absent key and an explicit null are built differently here but must give the same result.
    const json arguments = c.absent ? json::object() : json{{"count", c.value}};
    auto required = required_integer_arg(arguments, "count");
    if (c.read) {
      ASSERT_TRUE(required) << required.error();
      EXPECT_EQ(*required, *c.read);
    } else {
      ASSERT_FALSE(required);
      EXPECT_EQ(required.error(), "Missing or invalid integer argument: count");
    }
    // Reached by both branches: the optional reader turns a value that is present but invalid into
    // nullopt, just like a missing one.
    EXPECT_EQ(optional_integer_arg(arguments, "count"), c.read);
  }
}

// Unlike integer texts, strings are not trimmed, and an empty one counts as present. A handler
// that needs a non-empty text has to check that itself.
TEST(RequiredStringArg, TakesTextsAsTheyAreAndNothingElse) {
  auto empty = required_string_arg(json{{"task_id", ""}}, "task_id");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "");
  EXPECT_EQ(required_string_arg(json{{"task_id", "  a b "}}, "task_id").value_or("?"), "  a b ");

  // Besides wrong value types, the list holds a key in another case and arguments that are an
  // array, a string or null. Those must end in the same error and not in an exception from the
  // JSON library.
  for (const json& arguments :
       {json::object(), json{{"task_id", 5}}, json{{"task_id", nullptr}}, json{{"task_id", json::array({"a"})}},
        json{{"Task_id", "a"}}, json::array({json{{"task_id", "a"}}}), json("task_id"), json()}) {
    SCOPED_TRACE(arguments.dump());
    auto read = required_string_arg(arguments, "task_id");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "Missing required argument: task_id");
    EXPECT_EQ(optional_string_arg(arguments, "task_id"), std::nullopt);
  }
}

}  // namespace
}  // namespace korvane::mcp
