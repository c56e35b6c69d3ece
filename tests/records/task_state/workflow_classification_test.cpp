// Workflow classification (the `classified_by` spelling, any texts kept) and recovery of a
// classification from the newest classification event.
#include "records/task_state/workflow_classification.h"

#include <gtest/gtest.h>

#include "records/golden.h"

namespace korvane::records {
namespace {

using golden::Case;

// Checks how a workflow classification is read from an object or an array, and how one is rebuilt
// from a task's events. The table pairs inputs with the compact rewrite or the error text, while
// the recovery test passes parsed events to recover_workflow_classification and looks at what
// comes back. The two paths differ in strictness: reading refuses a stage that is not text,
// recovery passes over it. Reading accepts any words for tier and stages, such as `huge` and
// `moon`.
TEST(WorkflowClassificationRead, GoldenTable) {
  // Both spellings fill one field, so giving the two together is a duplicate, reported as
  // `classifiedBy` at the end of the second key, column 73. The unknown `z` is not written back.
  // The array form needs all five elements: rationale may be null there but not missing.
  const Case cases[] = {
      {R"({"tier":"full","template":"full-feature","stages":["scope","implementation"],"classified_by":"scope-agent"})",
       R"({"tier":"full","template":"full-feature","stages":["scope","implementation"],"classifiedBy":"scope-agent"})"},
      {R"({"rationale":null,"classifiedBy":"recovery","stages":[],"template":"x","tier":"huge","z":[]})",
       R"({"tier":"huge","template":"x","stages":[],"classifiedBy":"recovery"})"},
      {R"({"tier":"t","template":"x","stages":["moon"],"classifiedBy":"a","rationale":"why"})",
       R"({"tier":"t","template":"x","stages":["moon"],"classifiedBy":"a","rationale":"why"})"},
      {R"({"tier":"t","template":"x","stages":[],"classifiedBy":"a","classified_by":"b"})",
       "duplicate field `classifiedBy` at line 1 column 73"},
      {R"({"tier":"t","template":"x","classifiedBy":"a"})", "missing field `stages` at line 1 column 46"},
      {R"({"tier":"t","template":"x","stages":null,"classifiedBy":"a"})",
       "invalid type: null, expected a sequence at line 1 column 40"},
      {R"({"tier":"t","template":"x","stages":["a",3],"classifiedBy":"a"})",
       "invalid type: integer `3`, expected a string at line 1 column 42"},
      {R"({"stages":[],"classifiedBy":"a"})", "missing field `tier` at line 1 column 32"},
      {R"(["t","x",["scope"],"a",null])", R"({"tier":"t","template":"x","stages":["scope"],"classifiedBy":"a"})"},
      {R"(["t","x",["scope"],"a"])",
       "invalid length 4, expected struct WorkflowClassification with 5 elements at line 1 column 23"},
      {R"(["t","x",[],"a",null,1])", "trailing characters at line 1 column 22",
       "invalid length 6, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct WorkflowClassification at line 1 column 4"},
  };
  golden::run_cases<WorkflowClassification>(cases);
}

// The later of the two classification events counts, and nothing is filled in from the older one:
// its template `t` and rationale `old` do not appear. The missing template becomes empty text and
// the stage 3 is dropped.
TEST(WorkflowRecovery, NewestClassificationEventOnly) {
  auto events = [](const char* text) { return nlohmann::json::parse(text).get<std::vector<nlohmann::json>>(); };
  auto recovered = recover_workflow_classification(events(R"([
      {"type":"workflow_classified","tier":"full","template":"t","stages":["scope","review"],"rationale":"old"},
      {"type":"stage_advanced"},
      {"type":"workflow_classified","tier":"standard","stages":["scope",3,"review"]},
      "bare"])"));
  ASSERT_TRUE(recovered.has_value());
  EXPECT_EQ(codec::to_compact(*recovered),
            R"({"tier":"standard","template":"","stages":["scope","review"],"classifiedBy":"recovery"})");

  // When the newest classification has no stages, the result is empty; the usable event before it
  // is not taken instead.
  EXPECT_FALSE(recover_workflow_classification(events(R"([
      {"type":"workflow_classified","tier":"full","template":"t","stages":["scope"]},
      {"type":"workflow_classified","tier":"full","template":"t","stages":[]}])")));
  EXPECT_FALSE(recover_workflow_classification(events(R"([{"type":"stage_advanced"}])")));
  EXPECT_FALSE(
      recover_workflow_classification(events(R"([{"type":"workflow_classified","tier":"t","stages":"scope"}])")));

  auto with_rationale = recover_workflow_classification(
      events(R"([{"type":"workflow_classified","tier":1,"template":"bug-fix","stages":["scope"],"rationale":"r"}])"));
  ASSERT_TRUE(with_rationale.has_value());
  // The tier 1 is not text, so it becomes empty text and the recovery still succeeds.
  EXPECT_EQ(with_rationale->tier, "");
  EXPECT_EQ(with_rationale->rationale, "r");
}

}  // namespace
}  // namespace korvane::records
