// Golden tables of a finding (a line of findings.jsonl) with its locator, status history
// and latest re-check, and of the value sets that tools and commands hand in.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "base/codec/json_parse.h"
#include "records/review/finding.h"
#include "records/golden.h"

namespace korvane::records {
namespace {

using golden::Case;
using golden::kSkip;

// The twelve required keys, a minimal locator; written back with "history":[] at the end.
constexpr const char* kRequired =
    R"({"id":"01F","reviewId":"01R","lens":"security","severity":"high","confidence":"low",)"
    R"("locator":{"file":"src/a.rs","line":7,"excerpt":"x"},"assertion":"a","rationale":"r",)"
    R"("status":"open","fingerprint":"ff","firstSeenAt":"t1","lastSeenAt":"t2"})";

// Replaces the first match in the required record. `from` must occur in it exactly as spelled,
// since find() would otherwise return npos and replace() would throw out_of_range.
std::string with(std::string_view from, std::string_view to) {
  std::string s = kRequired;
  s.replace(s.find(from), from.size(), to);
  return s;
}

// Takes off the closing brace, adds the tail and closes again behind an empty history. The tail
// must bring its own leading comma, and it lands between `lastSeenAt` and `history`, which is
// where `lastValidation` belongs.
std::string written(std::string_view tail = "") {
  std::string s = kRequired;
  s.pop_back();
  return s + std::string(tail) + R"(,"history":[]})";
}

// Edits the written form, so unlike with() it can also find `"history":[]`, which the required
// record lacks.
std::string with_written(std::string_view from, std::string_view to) {
  std::string s = written();
  s.replace(s.find(from), from.size(), to);
  return s;
}

TEST(Finding, WrittenForms) {
  // Every optional key is present and the line is 4294967295, the largest u32. The second history
  // entry has no reason and no actor, and these stay left out.
  const std::string full = R"({"id":"01F","reviewId":"01R","lens":"perf","severity":"critical","confidence":"high",)"
                           R"("locator":{"file":"a.rs","line":4294967295,"endLine":9,"symbol":"f","excerpt":""},)"
                           R"("assertion":"a","rationale":"r","status":"wont_fix","taskId":"t","backlogItemId":"b",)"
                           R"("fingerprint":"ff","firstSeenAt":"t1","lastSeenAt":"t2","lastValidatedAt":"t3",)"
                           R"("lastValidation":{"at":"t3","outcome":"not_reproduced","reviewId":"02R","note":"gone"},)"
                           R"("history":[{"at":"t4","from":"open","to":"dismissed","reason":"dup","actor":"me"},)"
                           R"({"at":"t5","from":"dismissed","to":"wont_fix"}]})";
  // A null `taskId` and an empty history equal absent ones, yet history is written even when
  // empty. Key names match exactly, so `end_line` and `Severity` are kept as unknown members; from
  // a tree they come out in byte order, capital `S` before `e`. A variant may also be given as an
  // object with one key and a null, and is written back as plain text.
  const Case cases[] = {
      {kRequired, written()},
      {full, full},
      {with(R"("status":"open")", R"("status":"open","taskId":null,"history":[])"), written()},
      // Members no field names are kept: from text where they stood, after the field they
      // followed; from a value tree, which holds no order of its own, after the fields in key order.
      {with(R"("line":7)", R"("line":7,"endLine":null,"end_line":3,"Severity":"x")"),
       with_written(R"("line":7)", R"("line":7,"end_line":3,"Severity":"x")"),
       with_written(R"("excerpt":"x")", R"("excerpt":"x","Severity":"x","end_line":3)")},
      {with(R"("id":"01F")", R"("id":"01F","review_id":{"a":[]})"),
       with_written(R"("id":"01F")", R"("id":"01F","review_id":{"a":[]})"),
       with_written(R"("history":[])", R"("history":[],"review_id":{"a":[]})")},
      {with(R"("status":"open")",
            R"("status":"open","lastValidation":{"at":"t","outcome":"confirmed","reviewId":"R"})"),
       written(R"(,"lastValidation":{"at":"t","outcome":"confirmed","reviewId":"R"})")},
      {with(R"("severity":"high")", R"("severity":{"medium":null})"),
       written().replace(written().find(R"("high")"), 6, R"("medium")")},
  };
  golden::run_cases<Finding>(cases);
}

// In the locator the line value starts in column 121, so the ten digits of 4294967296 end in
// column 130 and `-1` ends in 122. A whole number out of range is an invalid value, while `12.0`
// and `"7"` are the wrong type, even though they look like numbers.
TEST(Finding, RefusedFindings) {
  // The sets are closed and keep to one spelling: `High` and `wont-fix` fail, and `critical` is a
  // severity but no confidence. With both `reviewId` and `lens` taken out, the message names the
  // first of them. The last row skips the tree path because its text does not parse as JSON.
  const Case cases[] = {
      {with(R"("status":"open")", R"("status":"open","history":null)"),
       "invalid type: null, expected a sequence at line 1 column 199"},
      {with(R"("line":7)", R"("line":4294967296)"),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 130"},
      {with(R"("line":7)", R"("line":-1)"), "invalid value: integer `-1`, expected u32 at line 1 column 122"},
      {with(R"("line":7)", R"("line":12.0)"), "invalid type: floating point `12.0`, expected u32 at line 1 column 124"},
      {with(R"("line":7)", R"("line":"7")"), "invalid type: string \"7\", expected u32 at line 1 column 123"},
      {with(R"("severity":"high")", R"("severity":"High")"),
       "unknown variant `High`, expected one of `critical`, `high`, `medium`, `low` at line 1 "
       "column 64"},
      {with(R"("confidence":"low")", R"("confidence":"critical")"),
       "unknown variant `critical`, expected one of `high`, `medium`, `low` at line 1 column 88"},
      {with(R"("status":"open")", R"("status":"wont-fix")"),
       "unknown variant `wont-fix`, expected one of `open`, `dismissed`, `wont_fix`, "
       "`task_created`, `shipped`, `verified` at line 1 column 188"},
      {with(R"("status":"open")",
            R"("status":"open","lastValidation":{"at":"t","outcome":"not-reproduced","reviewId":"R"})"),
       "unknown variant `not-reproduced`, expected `confirmed` or `not_reproduced` at line 1 "
       "column 238"},
      {with(R"("status":"open")", R"("status":"open","lastValidation":{"at":"t","outcome":"confirmed"})"),
       "missing field `reviewId` at line 1 column 234"},
      {with(R"("id":"01F")", R"("id":"01F","id":"02F")"), "duplicate field `id` at line 1 column 16", kSkip},
      {with(R"("reviewId":"01R","lens":"security",)", ""), "missing field `reviewId` at line 1 column 206"},
      {with(R"("status":"open")", R"("status":"open","history":[{"at":"t","from":"open"}])"),
       "missing field `to` at line 1 column 220"},
      {"null", "invalid type: null, expected struct Finding at line 1 column 4"},
      {std::string(kRequired) + " x", "trailing characters at line 1 column 243", kSkip},
  };
  golden::run_cases<Finding>(cases);
}

TEST(Finding, LocatorArgumentAndValueSets) {
  // A null symbol reads as absent, just as in a finding's own locator.
  const auto locator =
      deserialize_locator_value(nlohmann::json{{"file", "a.rs"}, {"line", 3}, {"excerpt", "e"}, {"symbol", nullptr}});
  ASSERT_TRUE(locator) << locator.error().text();
  EXPECT_EQ(*locator, (Locator{"a.rs", 3, std::nullopt, std::nullopt, "e"}));
  // A parsed tree has no text positions, so the message ends after the field name.
  EXPECT_EQ(deserialize_locator_value(nlohmann::json{{"file", "a"}, {"line", 1}}).error().text(),
            "missing field `excerpt`");

  // The plain functions take JSON text, so the quotes are part of the input; the `_value` ones
  // take a value already parsed.
  EXPECT_EQ(deserialize_severity("\"low\"").value(), Severity::low);
  EXPECT_EQ(deserialize_severity_value(nlohmann::json("urgent")).error().text(),
            "unknown variant `urgent`, expected one of `critical`, `high`, `medium`, `low`");
  EXPECT_EQ(deserialize_severity_value(nlohmann::json{{"high", nullptr}}).value(), Severity::high);
  EXPECT_EQ(deserialize_confidence_value(nlohmann::json("high")).value(), Confidence::high);
  EXPECT_FALSE(deserialize_confidence("\"critical\""));
  EXPECT_EQ(deserialize_finding_status("\"task_created\"").value(), FindingStatus::task_created);
  EXPECT_FALSE(deserialize_finding_status_value(nlohmann::json("wontFix")));
  EXPECT_EQ(deserialize_validation_outcome("\"not_reproduced\"").value(), ValidationOutcome::not_reproduced);
  EXPECT_FALSE(deserialize_validation_outcome_value(nlohmann::json("not-reproduced")));
  // The label is a spelling of its own: the record holds `wont_fix`, so the label must not be
  // written into a file in its place.
  EXPECT_EQ(finding_status_label(FindingStatus::wont_fix), "WontFix");
}

TEST(Finding, SerializeAppendsOneCompactRecord) {
  auto finding = read_finding(kRequired);
  ASSERT_TRUE(finding) << finding.error().text();
  std::string out = "prefix\n";
  serialize_finding(out, *finding);
  // The record is appended behind what the string already holds and no line break is added, so
  // whoever builds a file of lines has to add it.
  EXPECT_EQ(out, "prefix\n" + written());
  const auto parsed = codec::parse_json(written());
  ASSERT_TRUE(parsed);
  // Twelve required keys plus `history` make 13; an absent optional written as null would raise
  // the count.
  EXPECT_EQ(parsed->size(), 13u);  // no task, backlog item or re-check
}

}  // namespace
}  // namespace korvane::records
