// The refusal text: the JSON half and the line half of the same violations.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pipeline/validators/rule_violation.h"

namespace korvane::validators {
namespace {

TEST(RefusalReport, OneViolationIsFourLinesAndOneEmptyLine) {
  // Fields go in as code, message, hint, while the JSON prints code, hint, message, because its
  // keys come out in alphabetical order.
  const Violations one = {{"verdict_missing", "Review content is missing a '## Verdict' (or '## Summary') heading",
                           "Add a '## Verdict' heading. The review parser anchors on this heading."}};
  EXPECT_EQ(format_taskmd_violations(one),
            "ERR_TASKMD_STRUCTURE: [{\"code\":\"verdict_missing\",\"hint\":\"Add a '## Verdict' heading. The "
            "review parser anchors on this heading.\",\"message\":\"Review content is missing a '## Verdict' (or "
            "'## Summary') heading\"}]\n"
            "\n"
            "- Review content is missing a '## Verdict' (or '## Summary') heading (verdict_missing)\n"
            "  Hint: Add a '## Verdict' heading. The review parser anchors on this heading.\n");
}

// b_code stands before a_code on purpose: a sorted report would fail. The JSON half escapes the
// quotes, newline, tab and control byte but leaves the dash and slash alone. The line half prints
// them raw, so the newline in the first message splits its bullet in two.
TEST(RefusalReport, KeepsOrderAndEscapesOnlyTheJsonHalf) {
  const Violations three = {{"b_code", "quoted \"x\"\nnext", "em — dash / slash"},
                            {"a_code", "tab\there \x01", "h2"},
                            {"c_code", "m3", "h3"}};
  const std::string text = format_taskmd_violations(three);
  // In the literal below, the space after \x01 ends the hex escape; a hex digit there would be
  // read as part of it.
  EXPECT_EQ(text,
            "ERR_TASKMD_STRUCTURE: [{\"code\":\"b_code\",\"hint\":\"em — dash / slash\",\"message\":\"quoted "
            "\\\"x\\\"\\nnext\"},{\"code\":\"a_code\",\"hint\":\"h2\",\"message\":\"tab\\there \\u0001\"},"
            "{\"code\":\"c_code\",\"hint\":\"h3\",\"message\":\"m3\"}]\n\n"
            "- quoted \"x\"\nnext (b_code)\n  Hint: em — dash / slash\n"
            "- tab\there \x01 (a_code)\n  Hint: h2\n"
            "- m3 (c_code)\n  Hint: h3\n");
}

TEST(RefusalReport, JsonFormHasTheThreeKeys) {
  const auto list = violations_to_json({{"c", "m", "h"}});
  // Stops the test before the element access when the list has another size.
  ASSERT_EQ(list.size(), 1u);
  // `dump()` without an indent gives the compact form, so the text can be compared exactly.
  EXPECT_EQ(list.at(0).dump(), R"({"code":"c","hint":"h","message":"m"})");
}

}  // namespace
}  // namespace korvane::validators
