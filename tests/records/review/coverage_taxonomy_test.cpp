// Golden tables of the review taxonomy and coverage cells: defaults, what is left out, the
// exact pretty layout of the files and the reader's messages.
#include <gtest/gtest.h>

#include <string>

#include "records/review/coverage.h"
#include "records/review/taxonomy.h"
#include "records/golden.h"

namespace korvane::records {
namespace {

using golden::Case;
using golden::kSkip;

TEST(Area, ReadAndWrittenForms) {
  const std::string fresh = R"({"key":"api","name":"API","description":"","paths":[],"status":"active",)"
                            R"("addedAt":"t1"})";
  // The column is that of the last character read. For the null description, 40 characters come
  // before the value and its four letters end in column 44. A missing field is known only at the
  // closing brace, so its column is the brace's.
  const Case cases[] = {
      {R"({"key":"api","name":"API","paths":[],"status":"active","addedAt":"t1"})", fresh},
      {R"({"key":"api","name":"API","paths":[],"status":"active","addedAt":"t1",)"
       R"("retiredAt":null,"excludedLenses":[],"reason":"x"})",
       fresh},
      {R"({"key":"api","name":"API","description":"d","paths":["src/api"],"status":"retired",)"
       R"("addedAt":"t1","retiredAt":"t2","excludedLenses":["performance"]})",
       R"({"key":"api","name":"API","description":"d","paths":["src/api"],"status":"retired",)"
       R"("addedAt":"t1","retiredAt":"t2","excludedLenses":["performance"]})"},
      {R"({"key":"api","name":"API","description":null,"paths":[],"status":"active","addedAt":"t"})",
       "invalid type: null, expected a string at line 1 column 44"},
      {R"({"key":"api","name":"API","paths":[],"status":"inactive","addedAt":"t"})",
       "unknown variant `inactive`, expected `active` or `retired` at line 1 column 56"},
      {R"({"key":"api","name":"API","paths":[],"status":"Active","addedAt":"t"})",
       "unknown variant `Active`, expected `active` or `retired` at line 1 column 54"},
      {R"({"key":"api","name":"API","status":"active","addedAt":"t"})", "missing field `paths` at line 1 column 58"},
      {R"({"key":"api","name":"API","paths":[],"addedAt":"t"})", "missing field `status` at line 1 column 51"},
      {R"({"key":"api","name":"API","paths":[],"status":"active"})", "missing field `addedAt` at line 1 column 55"},
      {R"({"key":"api","name":"API","paths":[],"status":"active","addedAt":"t","excludedLenses":null})",
       "invalid type: null, expected a sequence at line 1 column 90"},
  };
  // Each row is read from text and again from a parsed tree; the second read must give the same
  // form, or the same message without its position.
  golden::run_cases<Area>(cases);
}

// One bad status in the second area fails the whole read, so a caller does not get a map with
// areas quietly left out. `lenses` has no default on reading, although empty_taxonomy() fills it.
TEST(Taxonomy, WholeMapIsRefusedWhenOneAreaFails) {
  // The duplicate row skips the tree path, because a parsed JSON object holds a key only once and
  // the fault would be gone by then.
  const Case cases[] = {
      {R"({"lenses":["security"],"areas":[]})", R"({"lenses":["security"],"areas":[]})"},
      {R"({"areas":[]})", "missing field `lenses` at line 1 column 12"},
      {R"({"lenses":[],"areas":[{"key":"a","name":"A","paths":[],"status":"active","addedAt":"t"},)"
       R"({"key":"b","name":"B","paths":[],"status":"gone","addedAt":"t"}]})",
       "unknown variant `gone`, expected `active` or `retired` at line 1 column 136"},
      {R"({"lenses":[],"lenses":[],"areas":[]})", "duplicate field `lenses` at line 1 column 21", kSkip},
  };
  golden::run_cases<Taxonomy>(cases);
}

TEST(Taxonomy, PrettyFileAndCompactReply) {
  // Empty refers to the areas; the four lenses are already in place, in a fixed order.
  Taxonomy taxonomy = empty_taxonomy();
  EXPECT_EQ(serialize_taxonomy_response(taxonomy),
            R"({"lenses":["security","performance","architecture","refactor"],"areas":[]})");
  // The last two initialisers leave `retiredAt` and `excludedLenses` empty, and neither shows up
  // in the text below.
  taxonomy.areas.push_back(Area{"api", "API", "", {"src/api"}, AreaStatus::active, "t1", {}, {}});
  // The file form indents by two blanks and ends at the closing brace with no line break after it,
  // while the reply above is the same data on one line.
  EXPECT_EQ(serialize_taxonomy(taxonomy),
            "{\n"
            "  \"lenses\": [\n"
            "    \"security\",\n"
            "    \"performance\",\n"
            "    \"architecture\",\n"
            "    \"refactor\"\n"
            "  ],\n"
            "  \"areas\": [\n"
            "    {\n"
            "      \"key\": \"api\",\n"
            "      \"name\": \"API\",\n"
            "      \"description\": \"\",\n"
            "      \"paths\": [\n"
            "        \"src/api\"\n"
            "      ],\n"
            "      \"status\": \"active\",\n"
            "      \"addedAt\": \"t1\"\n"
            "    }\n"
            "  ]\n"
            "}");
  const auto back = parse_taxonomy(serialize_taxonomy(taxonomy));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, taxonomy);
}

// The state is free-form JSON: an absent one becomes `{}`, but a written null stays null. Its
// object keys come out sorted at each depth, here `y` before `z` and `a` before `b`, and its
// arrays keep their order. The cell's own keys follow the field order, even if `cadenceState` came
// first.
TEST(CoverageCell, CadenceStateIsKeptAsItStands) {
  const Case cases[] = {
      {R"({"lens":"security","area":"api","lastReviewedAt":"t","lastReviewId":"R"})",
       R"({"lens":"security","area":"api","lastReviewedAt":"t","lastReviewId":"R","cadenceState":{}})"},
      {R"({"cadenceState":null,"lens":"s","area":"a","lastReviewedAt":"t","lastReviewId":"R"})",
       R"({"lens":"s","area":"a","lastReviewedAt":"t","lastReviewId":"R","cadenceState":null})"},
      {R"({"lens":"s","area":"a","lastReviewedAt":"t","lastReviewId":"R","cadenceState":{"z":[1,{"b":2,"a":1}],"y":"x"}})",
       R"({"lens":"s","area":"a","lastReviewedAt":"t","lastReviewId":"R","cadenceState":{"y":"x","z":[1,{"a":1,"b":2}]}})"},
      {R"({"lens":"s","lens":"t","area":"a","lastReviewedAt":"t","lastReviewId":"R"})",
       "duplicate field `lens` at line 1 column 18", kSkip},
      {R"({"lens":"s","area":"a","lastReviewedAt":"t"})", "missing field `lastReviewId` at line 1 column 44"},
  };
  golden::run_cases<CoverageCell>(cases);
}

TEST(CoverageCell, FileIsOnePrettyArray) {
  // One cell has an empty object and the other null, so the file has to keep the two states apart.
  // The cells are written in the order given.
  const std::vector<CoverageCell> cells{
      {"security", "api", "t1", "R1", nlohmann::json::object()},
      {"refactor", "ui", "t2", "R2", nullptr},
  };
  const std::string file = serialize_coverage_cells(cells);
  EXPECT_EQ(file,
            "[\n"
            "  {\n"
            "    \"lens\": \"security\",\n"
            "    \"area\": \"api\",\n"
            "    \"lastReviewedAt\": \"t1\",\n"
            "    \"lastReviewId\": \"R1\",\n"
            "    \"cadenceState\": {}\n"
            "  },\n"
            "  {\n"
            "    \"lens\": \"refactor\",\n"
            "    \"area\": \"ui\",\n"
            "    \"lastReviewedAt\": \"t2\",\n"
            "    \"lastReviewId\": \"R2\",\n"
            "    \"cadenceState\": null\n"
            "  }\n"
            "]");
  EXPECT_EQ(parse_coverage_cells(file).value(), cells);
  EXPECT_EQ(serialize_coverage_cells({}), "[]");
  EXPECT_EQ(serialize_coverage_cells_compact(cells),
            R"([{"lens":"security","area":"api","lastReviewedAt":"t1","lastReviewId":"R1",)"
            R"("cadenceState":{}},{"lens":"refactor","area":"ui","lastReviewedAt":"t2",)"
            R"("lastReviewId":"R2","cadenceState":null}])");
  // A single incomplete cell fails the array. Of the missing fields the first in field order is
  // named, at the cell's closing brace in column 13.
  EXPECT_EQ(parse_coverage_cells(R"([{"lens":"s"}])").error().text(), "missing field `area` at line 1 column 13");
}

}  // namespace
}  // namespace korvane::records
