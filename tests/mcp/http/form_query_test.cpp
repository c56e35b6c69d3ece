// The form decoder of the routes' queries.
#include "mcp/http/form_query.h"

#include <gtest/gtest.h>

namespace korvane::mcp {
namespace {

// Checks the two steps of reading a query: decode_form_query yields the pairs in order and keeps
// repeated names, and single_parameter picks one name and fails if it occurs twice. A repeated
// name is thus an error only when someone asks for it.
TEST(FormQuery, DecodesPiecesInOrder) {
  struct Case {
    const char* query;
    FormPairs pairs;
  };
  // Empty pieces between `&` vanish, but "=b" stays as a pair with an empty name. The first `=`
  // splits, so "a=1=2" gives "1=2". Broken escapes stay as text, and a byte that isn't UTF-8
  // becomes U+FFFD.
  const Case cases[] = {
      {"", {}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"a=x+y%21", {{"a", "x y!"}}},
      {"%73tage=%64esign", {{"stage", "design"}}},
      {"a", {{"a", ""}}},
      {"a=&=b", {{"a", ""}, {"", "b"}}},
      {"&&a=1&", {{"a", "1"}}},
      {"a=1=2", {{"a", "1=2"}}},
      {"a=%zz%4", {{"a", "%zz%4"}}},
      {"a=%2B", {{"a", "+"}}},
      {"a=%FF", {{"a", "\xEF\xBF\xBD"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(decode_form_query(c.query), c.pairs);
  }
}

TEST(FormQuery, ANamedParameterGivenTwiceFails) {
  const FormPairs pairs{{"a", "1"}, {"b", "2"}, {"a", "3"}};
  EXPECT_EQ(single_parameter(pairs, "a").error(), "duplicate field `a`");
  EXPECT_EQ(single_parameter(pairs, "b").value(), "2");
  // A missing name is a success without a value, not an error.
  EXPECT_FALSE(single_parameter(pairs, "c").value().has_value());
}

}  // namespace
}  // namespace korvane::mcp
