// Golden tables of the stage review payload: key order, what is left out, what is
// tolerated and the reader's messages.
#include <gtest/gtest.h>

#include <string>

#include "base/codec/json_parse.h"
#include "records/review/review_payload.h"
#include "records/golden.h"

namespace korvane::records {
namespace {

using golden::Case;
using golden::kSkip;

// The twelve required keys with small, distinct values; `tail` goes before the brace.
std::string payload(const std::string& tail = "") {
  // The closing brace is added after the tail, so a tail has to bring its own leading comma, as in
  // `,"x":1`. With no tail the text is 250 characters long, and the error columns in the object
  // table depend on that length: changing a value here moves them.
  return R"({"verdict":"approve","summary":"Fine.","filesReviewedCount":3,)"
         R"("phasesReviewedCount":-1,"automatedChecks":[],"acceptanceCriteria":[],)"
         R"("headlineFindings":[],"requiredChanges":[],"codeQualityFindings":[],)"
         R"("securityFindings":[],"decisions":[],"revision":1)" +
         tail + "}";
}

TEST(ReviewPayload, FullPayloadWritesEveryKeyInDeclarationOrder) {
  // Optional members appear once set and once absent: detail in the checks, sourceRef in the
  // headlines, severityGroup in the changes. The line numbers 0 and -5 and the result "FAIL " with
  // its trailing space are there to show that the reader neither limits nor tidies such values.
  const std::string full =
      R"({"verdict":"request_changes","summary":"Two fixes.","filesReviewedCount":12,)"
      R"("phasesReviewedCount":2,)"
      R"("automatedChecks":[{"name":"type check","result":"pass","detail":"0 errors"},)"
      R"({"name":"probe","result":"FAIL "}],)"
      R"("acceptanceCriteria":[{"acId":"AC-1","text":"Saves.","status":"pass","evidence":"a.cpp:3"}],)"
      R"("headlineFindings":[{"severity":"critical","impact":"Loses data.","sourceRef":"sec-2"},)"
      R"({"severity":"optional","impact":"Naming."}],)"
      R"("requiredChanges":[{"text":"Fix a.cpp","severityGroup":"Blocking"},{"text":"Tidy b.cpp"}],)"
      R"("codeQualityFindings":[{"category":"dup","severity":"info","file":"a.cpp","line":0,)"
      R"("description":"d","fixOrRemediation":"f"}],)"
      R"("securityFindings":[{"category":"inj","severity":"critical","file":"b.cpp","line":-5,)"
      R"("description":"x","fixOrRemediation":"y"}],)"
      R"("decisions":["kept it"],"revision":2,)"
      R"("changeAnnotations":[{"file":"a.cpp","note":"why"}]})";
  auto read = codec::from_text<ReviewPayload>(full);
  ASSERT_TRUE(read) << read.error().text();
  // The input is already in declaration order without spaces, so the rewritten text must match it
  // exactly.
  EXPECT_EQ(codec::to_compact(*read), full);
  // Spelling is kept as given: no trimming here, and no change of case in the next check.
  EXPECT_EQ(read->automated_checks[1].result, "FAIL ");
  EXPECT_EQ(read->required_changes[0].severity_group, "Blocking");

  // The value tree and the pretty text carry the same keys and omissions.
  auto tree = codec::parse_json(full);
  ASSERT_TRUE(tree);
  // Two routes have to meet: the record turned into a tree directly, and the text parsed without
  // knowledge of the record.
  EXPECT_EQ(codec::to_value(*read), *tree);
  // A second read, now from indented text, shows that the omitted optionals come back unset, since
  // the whole records are compared.
  auto again = codec::from_text<ReviewPayload>(codec::to_pretty(*read));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *read);
}

TEST(ReviewPayload, ObjectForm) {
  // Serves as input, as expected output and as the base that other rows edit.
  const std::string minimal = payload();
  // Columns follow from the 250 characters of the minimal text. Taking out `,"revision":1` removes
  // 13, so the missing field is reported at the closing brace, column 237. A second verdict key
  // starts after character 250 and ends at 259, where the duplicate is noticed.
  // 9223372036854775808 is one more than an i64 can hold, and 3.0 is refused although it is a
  // whole number. Where several fields are missing, the first in declaration order is named, such
  // as summary ahead of phasesReviewedCount.
  const Case cases[] = {
      {minimal, minimal},
      // An empty caption list is left out, as is a missing one.
      {payload(R"(,"changeAnnotations":[])"), minimal},
      {payload(R"(,"changeAnnotations":null)"), "invalid type: null, expected a sequence at line 1 column 274"},
      // Optional texts: null is unset, the empty string is kept.
      {payload(R"(,"x":1)")
           .replace(payload().find(R"("automatedChecks":[])"), 20,
                    R"("automatedChecks":[{"name":"n","result":"r","detail":null},)"
                    R"({"name":"n","result":"r","detail":""}])"),
       payload().replace(payload().find(R"("automatedChecks":[])"), 20,
                         R"("automatedChecks":[{"name":"n","result":"r"},)"
                         R"({"name":"n","result":"r","detail":""}])")},
      // Unlisted keys, snake_case ones included, are skipped whatever they hold, even twice.
      {payload(R"(,"files_reviewed_count":{"a":[1,2]},"zz":1,"zz":2)"), minimal, kSkip},
      {R"({"verdict":"approve","summary":"s","files_reviewed_count":1})",
       "missing field `filesReviewedCount` at line 1 column 60"},
      {payload(R"(,"verdict":"approve")"), "duplicate field `verdict` at line 1 column 259", kSkip},
      {R"({"verdict":"approve","filesReviewedCount":1})", "missing field `summary` at line 1 column 44"},
      {payload().replace(payload().find(R"(,"revision":1)"), 13, ""), "missing field `revision` at line 1 column 237"},
      {payload().replace(payload().find(R"("filesReviewedCount":3)"), 22, R"("filesReviewedCount":3.0)"),
       "invalid type: floating point `3.0`, expected i64 at line 1 column 63"},
      {payload().replace(payload().find(R"("filesReviewedCount":3)"), 22, R"("filesReviewedCount":"3")"),
       "invalid type: string \"3\", expected i64 at line 1 column 63"},
      {payload().replace(payload().find(R"("revision":1)"), 12, R"("revision":9223372036854775808)"),
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 267"},
      {payload().replace(payload().find(R"("decisions":[])"), 14, R"("decisions":null)"),
       "invalid type: null, expected a sequence at line 1 column 238"},
      {R"("approve")", "invalid type: string \"approve\", expected struct ReviewPayload at line 1 column 9"},
  };
  golden::run_cases<ReviewPayload>(cases);
}

TEST(ReviewPayload, ArrayForm) {
  // Left without its closing bracket so that a row can end the array or add a thirteenth value
  // first.
  const std::string twelve = R"(["approve","s",-1,-1,[],[],[],[],[],[],[],1)";
  const std::string written = R"({"verdict":"approve","summary":"s","filesReviewedCount":-1,)"
                              R"("phasesReviewedCount":-1,"automatedChecks":[],"acceptanceCriteria":[],)"
                              R"("headlineFindings":[],"requiredChanges":[],"codeQualityFindings":[],)"
                              R"("securityFindings":[],"decisions":[],"revision":1})";
  // Twelve values are enough because the last field, changeAnnotations, may be absent; eleven are
  // not, yet the message still speaks of 13 elements. With fourteen the two readers differ: from
  // text, reading stops at the extra 0 in column 48, while the value tree knows its full length
  // and reports 14. An annotation may itself be an array, and is written back as an object.
  const Case cases[] = {
      {twelve + "]", written},
      {twelve + R"(,[["a.cpp","n"]]])",
       written.substr(0, written.size() - 1) + R"(,"changeAnnotations":[{"file":"a.cpp","note":"n"}]})"},
      {R"(["approve","s",-1,-1,[],[],[],[],[],[],[]])",
       "invalid length 11, expected struct ReviewPayload with 13 elements at line 1 column 42"},
      {twelve + ",[],0]", "trailing characters at line 1 column 48",
       "invalid length 14, expected fewer elements in array"},
      // Element arrays need every value, optional texts as a string or null.
      {R"(["approve","s",-1,-1,[["n","pass",null]],[],[],[],[],[],[],1])",
       R"({"verdict":"approve","summary":"s","filesReviewedCount":-1,)"
       R"("phasesReviewedCount":-1,"automatedChecks":[{"name":"n","result":"pass"}],)"
       R"("acceptanceCriteria":[],"headlineFindings":[],"requiredChanges":[],)"
       R"("codeQualityFindings":[],"securityFindings":[],"decisions":[],"revision":1})"},
      {R"(["approve","s",-1,-1,[["n","pass"]],[],[],[],[],[],[],1])",
       "invalid length 2, expected struct ReviewPayloadCheck with 3 elements at line 1 column 34"},
  };
  golden::run_cases<ReviewPayload>(cases);
}

// Each element record in both forms, and its shortest array.
TEST(ReviewPayload, ElementRecords) {
  // Values are assigned by position, then written under their names.
  EXPECT_EQ(golden::read_text<ReviewPayloadAc>(R"(["AC-1","t","pass","e"])"),
            R"({"acId":"AC-1","text":"t","status":"pass","evidence":"e"})");
  // The snake_case key is not taken for acId. Status and evidence are missing too, but acId comes
  // first in the record and is the one named.
  EXPECT_EQ(golden::read_text<ReviewPayloadAc>(R"({"ac_id":"AC-1","text":"t"})"),
            "missing field `acId` at line 1 column 27");
  // Null holds the place of the optional sourceRef, which then vanishes from the written object.
  EXPECT_EQ(golden::read_text<ReviewPayloadHeadline>(R"(["critical","i",null])"),
            R"({"severity":"critical","impact":"i"})");
  // Leaving out that null is an error: an element array does not fill in a trailing optional,
  // unlike the payload's own array.
  EXPECT_EQ(golden::read_text<ReviewPayloadHeadline>(R"(["critical","i"])"),
            "invalid length 2, expected struct ReviewPayloadHeadline with 3 elements at line 1 "
            "column 16");
  EXPECT_EQ(golden::read_text<ReviewPayloadRequiredChange>(R"(["t"])"),
            "invalid length 1, expected struct ReviewPayloadRequiredChange with 2 elements at "
            "line 1 column 5");
  // An empty severityGroup counts as set, so it is written again.
  EXPECT_EQ(golden::read_text<ReviewPayloadRequiredChange>(R"({"text":"t","severityGroup":""})"),
            R"({"text":"t","severityGroup":""})");
  // Five values stop short of fixOrRemediation, and the fault is reported at the closing bracket,
  // column 25.
  EXPECT_EQ(golden::read_text<ReviewPayloadFinding>(R"(["c","warning","f",1,"d"])"),
            "invalid length 5, expected struct ReviewPayloadFinding with 6 elements at line 1 "
            "column 25");
  EXPECT_EQ(golden::read_text<ReviewPayloadChangeAnnotation>(R"(["f"])"),
            "invalid length 1, expected struct ReviewPayloadChangeAnnotation with 2 elements at "
            "line 1 column 5");
}

}  // namespace
}  // namespace korvane::records
