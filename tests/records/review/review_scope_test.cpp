// Golden tables of the review scope: the tag anywhere in the object, the array form, the
// keys of each kind, and the messages of a wrong tag or a missing field.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "records/review/review_scope.h"
#include "records/golden.h"

namespace korvane::records {
namespace {

using golden::Case;
using golden::kSkip;

TEST(ReviewScope, EveryKindWritesTagFirstAndReadsBack) {
  // The first three rows are one cell with its tag first, in the middle and last. Until the tag is
  // read the reader cannot know which fields apply, so values that come before it have to be held
  // back. The output always starts with the tag and lists the fields in the kind's own order. The
  // unknown note key is dropped, and an empty path list is allowed.
  const Case cases[] = {
      {R"({"kind":"cell","lens":"security","area":"api"})", R"({"kind":"cell","lens":"security","area":"api"})"},
      {R"({"lens":"security","kind":"cell","area":"api"})", R"({"kind":"cell","lens":"security","area":"api"})"},
      {R"({"area":"api","lens":"security","kind":"cell"})", R"({"kind":"cell","lens":"security","area":"api"})"},
      {R"({"kind":"paths","paths":["src","docs/a.md"],"note":"x"})", R"({"kind":"paths","paths":["src","docs/a.md"]})"},
      {R"({"kind":"paths","paths":[]})", R"({"kind":"paths","paths":[]})"},
      {R"({"release":"v1.2.0","kind":"release"})", R"({"kind":"release","release":"v1.2.0"})"},
      {R"({"kind":"timeWindow","from":"2 weeks ago","to":"now"})",
       R"({"kind":"timeWindow","from":"2 weeks ago","to":"now"})"},
      {R"({"kind":"freeform","description":"the login flow"})",
       R"({"kind":"freeform","description":"the login flow"})"},
      // A key of another kind is ignored, wherever it stands and whatever it holds.
      {R"({"paths":{"deep":[1]},"kind":"release","release":"v1","lens":null})", R"({"kind":"release","release":"v1"})"},
      // The array form: the tag, then the kind's fields in order.
      {R"(["cell","security","api"])", R"({"kind":"cell","lens":"security","area":"api"})"},
      {R"(["paths",["a"]])", R"({"kind":"paths","paths":["a"]})"},
  };
  golden::run_cases<ReviewScope>(cases);
}

TEST(ReviewScope, RefusedScopes) {
  // The column tells how far reading had got. Faults in the tag are reported at the tag:
  // time_window ends at column 21, and a second kind key is caught at its closing quote. Faults in
  // the other fields appear at the closing brace of the object, as with `"paths":"src"`, where the
  // string ends at 29 but the message says 30. In the array form the tag is not counted, so
  // `["cell","security"]` has length 1 of 2.
  const Case cases[] = {
      {R"({"kind":"time_window","from":"a","to":"b"})",
       "unknown variant `time_window`, expected one of `cell`, `paths`, `release`, "
       "`timeWindow`, `freeform` at line 1 column 21"},
      {R"({"kind":"TimeWindow"})",
       "unknown variant `TimeWindow`, expected one of `cell`, `paths`, `release`, "
       "`timeWindow`, `freeform` at line 1 column 20"},
      {R"({"kind":"cell","lens":"security"})", "missing field `area` at line 1 column 33"},
      {R"({"lens":"security","area":"api"})", "missing field `kind` at line 1 column 32"},
      {R"({"kind":"cell","kind":"paths"})", "duplicate field `kind` at line 1 column 21", kSkip},
      {R"({"kind":"release","release":"a","release":"b"})", "duplicate field `release` at line 1 column 46", kSkip},
      {R"({"kind":"paths","paths":"src"})", "invalid type: string \"src\", expected a sequence at line 1 column 30"},
      {R"({"kind":"paths","paths":["a",3]})", "invalid type: integer `3`, expected a string at line 1 column 32"},
      {R"({"kind":"release","release":null})", "invalid type: null, expected a string at line 1 column 33"},
      {R"({"kind":7})", "invalid type: integer `7`, expected variant identifier at line 1 column 9"},
      {R"("cell")",
       "invalid type: string \"cell\", expected internally tagged enum ReviewScope at line 1 "
       "column 6"},
      {R"(["cell","security"])",
       "invalid length 1, expected struct variant ReviewScope::Cell with 2 elements at line 1 "
       "column 19"},
      {R"([])", "missing field `kind` at line 1 column 2"},
  };
  golden::run_cases<ReviewScope>(cases);
}

TEST(ReviewScope, ValueAndTextEntryPoints) {
  const auto from_text = deserialize_review_scope(R"({"to":"b","from":"a","kind":"timeWindow"})");
  ASSERT_TRUE(from_text) << from_text.error().text();
  // nlohmann::json keeps object keys sorted, so here the tag stands between from and to, whereas
  // in the text above it comes last.
  const auto from_value =
      deserialize_review_scope_value(nlohmann::json{{"kind", "timeWindow"}, {"from", "a"}, {"to", "b"}});
  ASSERT_TRUE(from_value) << from_value.error().text();
  EXPECT_EQ(*from_text, *from_value);
  // Equality of the two reads would not reveal swapped bounds, so the fields are checked by name
  // order: from is "a", to is "b". The extra parentheses keep the macro from splitting the braces
  // at their comma.
  EXPECT_EQ(std::get<ScopeTimeWindow>(*from_text), (ScopeTimeWindow{"a", "b"}));

  // Starts non-empty to show that the serializer appends to the string and leaves its earlier
  // content alone.
  std::string out = "x";
  serialize_review_scope(out, *from_text);
  EXPECT_EQ(out, R"(x{"kind":"timeWindow","from":"a","to":"b"})");
}

}  // namespace
}  // namespace korvane::records
