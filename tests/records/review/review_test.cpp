// Golden tables of a review run (a line of reviews.jsonl) with its legs and report, and of
// the value sets that commands hand in as arguments.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "base/codec/record_lines.h"
#include "records/review/review.h"
#include "records/golden.h"

namespace korvane::records {
namespace {

using golden::Case;
using golden::kSkip;

// The shortest run that is already in written form, so it can stand as both input and expected
// output. It is 159 characters long, and other tests edit it by searching for fragments, so a
// change here affects their searches and their error columns.
constexpr const char* kBare = R"({"id":"01R","scope":{"kind":"release","release":"v1"},"lenses":["security"],)"
                              R"("trigger":"manual","status":"pending","createdAt":"2025-01-02T03:04:05Z","legs":[]})";

TEST(Review, WrittenForms) {
  // Sets the optional members of the run and, in its first leg, those of a leg; the second leg has
  // no times and must come back without them.
  const std::string full = R"({"id":"01R","scope":{"kind":"cell","lens":"security","area":"api"},)"
                           R"("lenses":["security","speed"],"trigger":"due","status":"completed",)"
                           R"("createdAt":"a","startedAt":"b","completedAt":"c",)"
                           R"("legs":[{"lens":"security","status":"completed","startedAt":"b","completedAt":"c"},)"
                           R"({"lens":"speed","status":"cancelled"}],)"
                           R"("report":{"summary":"Two issues.","generatedAt":"d","source":"fallback"},)"
                           R"("reviewedCommit":"abc123","reviewedBranch":"main"})";
  // Where a row has three texts, the third is the result of reading through a value tree. It
  // differs for the unknown areas key: from text the key stays ahead of id, hence the insert at
  // position 1, just after the brace. From a tree it goes behind the fields, hence the insert
  // before the last character.
  const Case cases[] = {
      {kBare, kBare},
      {full, full},
      // Missing legs read as none and are written as [].
      {R"({"id":"01R","scope":{"kind":"release","release":"v1"},"lenses":["security"],)"
       R"("trigger":"manual","status":"pending","createdAt":"2025-01-02T03:04:05Z"})",
       kBare},
      // Null optionals are gone after the write; the order of keys is free. An unknown key
      // keeps its place from text (here before every field) and follows the fields from a value tree.
      {R"({"areas":[1],"legs":[],"createdAt":"2025-01-02T03:04:05Z","status":"pending",)"
       R"("trigger":"manual","startedAt":null,"report":null,"reviewedBranch":null,)"
       R"("lenses":["security"],"scope":{"release":"v1","kind":"release"},"id":"01R"})",
       std::string(kBare).insert(1, R"("areas":[1],)"),
       std::string(kBare).insert(std::string(kBare).size() - 1, R"(,"areas":[1])")},
      // The one-key object form of a value-set member.
      {std::string(kBare).replace(std::string(kBare).find(R"("manual")"), 8, R"({"manual":null})"), kBare},
  };
  golden::run_cases<Review>(cases);
}

TEST(Review, RefusedRuns) {
  const std::string bare = kBare;
  // Replaces the first match only, and the fragment has to occur in the bare run: otherwise find()
  // returns npos and replace() throws. Rows therefore pass a key together with its value, since a
  // word like "release" occurs more than once.
  const auto with = [&](std::string_view from, std::string_view to) {
    std::string s = bare;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // Columns count from the 159 characters of the bare run. Renaming createdAt to created_at adds
  // one, so the missing field is reported at the closing brace, 160. Unknown words are reported at
  // their closing quote: "pending" ends at 113, and "canceled" is one longer, so 114. A field
  // missing from a nested object is reported at that object's brace, such as 46 for the scope.
  // "[1]" fails on the type of its first value, as the array form expects the id there.
  const Case cases[] = {
      {with(R"("status":"pending")", R"("status":"canceled")"),
       "unknown variant `canceled`, expected one of `pending`, `running`, `completed`, "
       "`failed`, `cancelled` at line 1 column 114"},
      {with(R"("status":"pending")", R"("status":"Pending")"),
       "unknown variant `Pending`, expected one of `pending`, `running`, `completed`, "
       "`failed`, `cancelled` at line 1 column 113"},
      {with(R"("trigger":"manual")", R"("trigger":"scheduled")"),
       "unknown variant `scheduled`, expected one of `manual`, `due`, `release` at line 1 "
       "column 97"},
      {with(R"("createdAt")", R"("created_at")"), "missing field `createdAt` at line 1 column 160"},
      {with(R"("legs":[])", R"("legs":null)"), "invalid type: null, expected a sequence at line 1 column 160"},
      {with(R"("legs":[])", R"("legs":[{"lens":"security"}])"), "missing field `status` at line 1 column 176"},
      {with(R"("legs":[])", R"("report":{"summary":"s","generatedAt":"g"})"),
       "missing field `source` at line 1 column 191"},
      {with(R"("legs":[])", R"("report":{"summary":"s","generatedAt":"g","source":"human"})"),
       "unknown variant `human`, expected `agent` or `fallback` at line 1 column 207"},
      {with(R"("scope":{"kind":"release","release":"v1"})", R"("scope":{"kind":"cell","lens":"x"})"),
       "missing field `area` at line 1 column 46"},
      {with(R"("id":"01R")", R"("id":"01R","id":"02R")"), "duplicate field `id` at line 1 column 16", kSkip},
      {"[1]", "invalid type: integer `1`, expected a string at line 1 column 2"},
      {"\"01R\"", "invalid type: string \"01R\", expected struct Review at line 1 column 5"},
  };
  golden::run_cases<Review>(cases);
}

// The store reads reviews.jsonl line by line and skips lines that do not read.
TEST(Review, JsonLinesSkipBadLinesAndWriteCompactLines) {
  // The serializer appends to this string and adds no newline; separating lines is left to the
  // caller.
  std::string out;
  auto first = read_review(kBare);
  ASSERT_TRUE(first) << first.error().text();
  serialize_review(out, *first);
  EXPECT_EQ(out, kBare);
  // Five lines: a good run, a torn object, a blank one, a scope without its other fields, and the
  // good run again.
  const std::string file =
      std::string(kBare) + "\n{\"id\":\"torn\n\n" + R"({"id":"x","scope":{"kind":"freeform"}})" + "\n" + kBare + "\n";
  std::vector<std::size_t> skipped;
  const auto runs = codec::records_from_json_lines<Review>(
      file, [&](std::size_t line, const CodecError&) { skipped.push_back(line); });
  EXPECT_EQ(runs.size(), 2u);
  EXPECT_EQ(skipped, (std::vector<std::size_t>{2, 4}));
}

TEST(Review, ValueSetArguments) {
  // The text entry point expects JSON, so the word needs its quotes.
  EXPECT_EQ(deserialize_review_trigger("\"release\"").value(), ReviewTrigger::release);
  EXPECT_EQ(deserialize_review_trigger_value(nlohmann::json{{"due", nullptr}}).value(), ReviewTrigger::due);
  // A value tree has no positions, so the message ends without line and column.
  EXPECT_EQ(deserialize_review_trigger_value(nlohmann::json("Due")).error().text(),
            "unknown variant `Due`, expected one of `manual`, `due`, `release`");
  // "String or map" reflects the two accepted forms: the plain word, and an object with the word
  // as its one key and null as its value.
  EXPECT_EQ(deserialize_review_run_status_value(nlohmann::json(1)).error().text(),
            "invalid type: integer `1`, expected string or map");
  // Blanks around the JSON text are allowed.
  EXPECT_EQ(deserialize_review_run_status(" \"failed\" ").value(), ReviewRunStatus::failed);
  // Lens names are compared with case.
  EXPECT_TRUE(is_review_lens("refactor"));
  EXPECT_FALSE(is_review_lens("Refactor"));
}

}  // namespace
}  // namespace korvane::records
