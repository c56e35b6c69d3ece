// Written forms of the smaller review and knowledge payloads: scope problems, review plans
// and their event, extraction status events, briefing items and operational rules.
#include <gtest/gtest.h>

#include <string>

#include "records/review/briefing_item.h"
#include "records/review/extraction_status_event.h"
#include "records/review/ops_rule.h"
#include "records/review/review_plan.h"
#include "records/review/taxonomy_problem.h"
#include "records/golden.h"

namespace korvane::records {
namespace {

using golden::Case;

// Each row serves both ways: the problem is written and compared byte for byte, then the same text
// is read back and compared with the problem. A moved key or renamed tag fails the first check, a
// field lost in reading the second. The first row also shows that an empty recentTags is written
// as [] and not left out.
TEST(TaxonomyProblem, EveryKindWritesTagFirst) {
  const struct {
    TaxonomyProblem problem;
    const char* text;
  } cases[] = {
      {UnknownReleaseTag{"v9", {}}, R"({"kind":"unknownReleaseTag","tag":"v9","recentTags":[]})"},
      {UnknownReleaseTag{"v9", {"v1", "v2"}}, R"({"kind":"unknownReleaseTag","tag":"v9","recentTags":["v1","v2"]})"},
      {UnknownArea{}, R"({"kind":"unknownArea"})"},
      {RetiredArea{}, R"({"kind":"retiredArea"})"},
      {ExcludedLens{"performance", "assets"}, R"({"kind":"excludedLens","lens":"performance","area":"assets"})"},
      {MissingTaxonomy{}, R"({"kind":"missingTaxonomy"})"},
      {CorruptTaxonomy{}, R"({"kind":"corruptTaxonomy"})"},
      {ResolvesToNothing{}, R"({"kind":"resolvesToNothing"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(codec::to_compact(c.problem), c.text);
    const auto back = codec::from_text<TaxonomyProblem>(c.text);
    // ASSERT and not EXPECT, because the next check dereferences the result, which holds a record
    // only after a good read.
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, c.problem);
  }
}

TEST(ReviewPlanEvent, CompletedCarriesThePlanFailedTheError) {
  // The lenses are not in alphabetical order, so a writer that sorted them would fail.
  const ReviewPlan plan{"P1", ScopePaths{{"src"}}, {"security", "refactor"}, "Check src."};
  // The id comes out twice, outside and inside the plan, though completed() is given nothing but
  // the plan: it takes P1 from there.
  EXPECT_EQ(codec::to_compact(ReviewPlanEvent::completed(plan)),
            R"({"planId":"P1","status":"completed","plan":{"planId":"P1",)"
            R"("scope":{"kind":"paths","paths":["src"]},"lenses":["security","refactor"],)"
            R"("restatement":"Check src."}})");
  // With no plan to take the id from, the caller passes it. The plan key is left out and not
  // written as null.
  EXPECT_EQ(codec::to_compact(ReviewPlanEvent::failed("P2", "planner exited")),
            R"({"planId":"P2","status":"failed","error":"planner exited"})");
  // The first row gives its keys in reverse and gets them back in declaration order. In the
  // second, column 41 is the closing brace of the inner scope object, so the missing field is
  // reported there and not at the end of the plan.
  const Case plans[] = {
      {R"({"restatement":"r","lenses":[],"scope":{"kind":"freeform","description":"d"},"planId":"P"})",
       R"({"planId":"P","scope":{"kind":"freeform","description":"d"},"lenses":[],"restatement":"r"})"},
      {R"({"planId":"P","scope":{"kind":"freeform"},"lenses":[],"restatement":"r"})",
       "missing field `description` at line 1 column 41"},
      {"[]", "invalid length 0, expected struct ReviewPlan with 4 elements at line 1 column 2"},
  };
  golden::run_cases<ReviewPlan>(plans);
}

TEST(ExtractionStatusEvent, UnsetErrorAndSessionAreLeftOut) {
  EXPECT_EQ(codec::to_compact(ExtractionStatusEvent{"running", std::nullopt, std::nullopt}), R"({"status":"running"})");
  EXPECT_EQ(codec::to_compact(ExtractionStatusEvent{"failed", "boom", "S1"}),
            R"({"status":"failed","error":"boom","sessionId":"S1"})");
}

TEST(BriefingItem, AbsentValuesAreWrittenAsNull) {
  const BriefingItem bare{"b1", BriefingCategory::git_activity, "3 commits", std::nullopt,
                          BriefingTarget{"task", std::nullopt, std::nullopt}};
  // Null appears at both levels: detail in the item, id and path in its target. The extraction
  // event above drops its unset members instead, so the two records follow different rules for
  // optionals.
  EXPECT_EQ(codec::to_compact(bare), R"({"id":"b1","category":"git-activity","summary":"3 commits","detail":null,)"
                                     R"("target":{"type":"task","id":null,"path":null}})");
  const BriefingItem full{"b2", BriefingCategory::modified_file, "s", "d", BriefingTarget{"file", "f", "src/a.cpp"}};
  const std::string text = codec::to_compact(full);
  EXPECT_EQ(text, R"({"id":"b2","category":"modified-file","summary":"s","detail":"d",)"
                  R"("target":{"type":"file","id":"f","path":"src/a.cpp"}})");
  EXPECT_EQ(codec::from_text<BriefingItem>(text).value(), full);
  EXPECT_EQ(codec::from_text<BriefingItem>(codec::to_compact(bare)).value(), bare);
  // The C++ constants use underscores but the text form uses hyphens, and the reader does not
  // treat them as equal. Column 34 is the closing quote of the refused category.
  EXPECT_EQ(
      golden::read_text<BriefingItem>(R"({"id":"b","category":"active_task","summary":"s","target":{"type":"task"}})"),
      "unknown variant `active_task`, expected one of `active-task`, `modified-file`, "
      "`dependency-change`, `git-activity` at line 1 column 34");
}

TEST(OpsRule, PrettyFormLeavesOutAnAbsentCategory) {
  const OpsRule rule{"conventional-commits",
                     std::nullopt,
                     "Use conventional commits.",
                     "Every commit message starts with a type.",
                     {"implementation", "release"}};
  EXPECT_EQ(codec::to_pretty(rule),
            "{\n"
            "  \"id\": \"conventional-commits\",\n"
            "  \"summary\": \"Use conventional commits.\",\n"
            "  \"detail\": \"Every commit message starts with a type.\",\n"
            "  \"stages\": [\n"
            "    \"implementation\",\n"
            "    \"release\"\n"
            "  ]\n"
            "}");
  // A null category reads as unset and disappears on writing, while an empty string is a value and
  // stays. The unknown source key is dropped, and the capital in "Implementation" survives because
  // stages are plain strings, not a checked value set. In the array form even the optional
  // category takes up a place, so four values are one too few.
  const Case cases[] = {
      {R"({"id":"r","category":null,"summary":"s","detail":"d","stages":["Implementation"],"source":1})",
       R"({"id":"r","summary":"s","detail":"d","stages":["Implementation"]})"},
      {R"({"id":"r","category":"","summary":"s","detail":"d","stages":[]})",
       R"({"id":"r","category":"","summary":"s","detail":"d","stages":[]})"},
      {R"({"id":"r","detail":"d"})", "missing field `summary` at line 1 column 23"},
      {R"(["r",null,"s","d"])", "invalid length 4, expected struct OpsRule with 5 elements at line 1 column 18"},
      {R"({"id":"r","summary":"s","detail":"d","stages":[1]})",
       "invalid type: integer `1`, expected a string at line 1 column 48"},
  };
  golden::run_cases<OpsRule>(cases);
}

}  // namespace
}  // namespace korvane::records
