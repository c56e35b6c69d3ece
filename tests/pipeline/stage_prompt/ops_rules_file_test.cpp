// The operational rules file as the stage context reads it: the shapes that
// read as a list, those that make the file count as absent, and the error each
// refusal gives.
#include "pipeline/stage_prompt/ops_rules_file.h"

#include <gtest/gtest.h>

#include <string>

#include "pipeline/stage_prompt/prompt_project.h"
#include "pipeline/stage_prompt/context_blocks.h"

namespace korvane::stage_prompt::testing {
namespace {

// Already compact and in the writer's key order, so reading it and writing it again gives the same
// text.
constexpr const char* kRule = R"({"id":"r1","summary":"Run tests","detail":"Always.","stages":["implementation"]})";

// Gives either the file written back compactly or the error text, so one expected string can cover
// both outcomes.
std::string read_text(std::string_view text) {
  auto file = codec::from_text<OpsRulesFile>(text);
  return file ? codec::to_compact(*file) : file.error().text();
}

// A missing list reads as empty, but an explicit null is refused. The array forms are positional:
// in "[[rule]]" the outer array is the file and the inner one its rules, so the second element of
// "[[],[]]" is refused at column 5. Unknown keys are dropped and a null category is not written
// back, whereas a repeated known key is an error.
TEST(OpsRulesFileReading, WhatReadsAndWhatIsRefused) {
  const struct {
    std::string text;
    std::string expected;  // the compact file read, or the reader's error
  } cases[] = {
      {"{}", R"({"rules":[]})"},
      {R"({"rules":[]})", R"({"rules":[]})"},
      {"[]", R"({"rules":[]})"},
      {std::string("[[") + kRule + "]]",
       R"({"rules":[{"id":"r1","summary":"Run tests","detail":"Always.","stages":["implementation"]}]})"},
      // The agent's own key order and extra keys at either level.
      {R"({"version":2,"rules":[{"stages":["review"],"source":"CLAUDE.md","detail":"d","summary":"s","category":null,"id":"r"}],"notes":{}})",
       R"({"rules":[{"id":"r","summary":"s","detail":"d","stages":["review"]}]})"},
      {R"({"rules":null})", "invalid type: null, expected a sequence at line 1 column 13"},
      {R"({"rules":{}})", "invalid type: map, expected a sequence at line 1 column 9"},
      {R"({"rules":[],"rules":[]})", "duplicate field `rules` at line 1 column 19"},
      {R"("rules")", "invalid type: string \"rules\", expected struct OpsRulesFile at line 1 column 7"},
      {"[[],[]]", "trailing characters at line 1 column 5"},
      {R"({"rules":[{"id":"r","detail":"d"}]})", "missing field `summary` at line 1 column 33"},
      {R"({"rules":[{"id":"r","summary":"s","detail":"d","stages":["review",3]}]})",
       "invalid type: integer `3`, expected a string at line 1 column 67"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text(c.text), c.expected) << c.text;
}

// read_ops_rules_file gives no reason: a refused file and a missing one both come back empty.
// Present does not mean there are rules, since "{}" counts as present with an empty list. One bad
// rule makes the whole file absent, not just that rule.
TEST(OpsRulesFileReading, TheFileCountsAsAbsentWhenItDoesNotRead) {
  const struct {
    std::string text;
    bool present;
  } cases[] = {
      {"{}", true},
      {R"({"rules": []})", true},
      {R"({"rules": null})", false},
      {R"({"rules": [{"id": "r", "detail": "d"}]})", false},
      {R"({"rules": [{"id": "r", "summary": "s", "detail": "d", "stages": [1]}]})", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    PromptProject project;
    project.write(".korvane/ops-rules/rules.json", c.text);
    EXPECT_EQ(read_ops_rules_file(project.korvane()).has_value(), c.present) << c.text;
  }
  PromptProject without;
  EXPECT_FALSE(read_ops_rules_file(without.korvane()));
}

TEST(OpsRulesFileReading, StagesMatchExactly) {
  PromptProject project;
  project.write(".korvane/ops-rules/rules.json",
                R"({"rules":[{"id":"a","summary":"Upper","detail":"d","stages":["Implementation"]},)"
                R"({"id":"b","category":"","summary":"Lower","detail":"d","stages":["implementation"]}]})");
  const auto file = read_ops_rules_file(project.korvane());
  ASSERT_TRUE(file);
  ASSERT_EQ(file->rules.size(), 2u);
  // An empty category is kept as an empty string, distinct from one that is absent.
  EXPECT_EQ(file->rules[1].category, std::optional<std::string>(""));
  // Takes the project root, whereas read_ops_rules_file takes the .korvane folder inside it.
  const auto section = house_rules_section(project.root(), "implementation");
  ASSERT_TRUE(section);
  // The capital in "Implementation" is enough to keep the rule out of this stage.
  EXPECT_EQ(section->find("Upper"), std::string::npos) << *section;
  // The line break right before the bullet shows that the empty category adds no text to the line,
  // and the section ends without a break of its own.
  EXPECT_TRUE(section->ends_with("\n- **Lower** — d")) << *section;
}

TEST(OpsRulesFileReading, TheEmptyArtifactReadsBack) {
  // An empty file still writes its "rules" key, and the next line reads that same text back to an
  // equal value.
  EXPECT_EQ(codec::to_pretty(OpsRulesFile{}), "{\n  \"rules\": []\n}");
  EXPECT_EQ(codec::from_text<OpsRulesFile>("{\n  \"rules\": []\n}").value(), OpsRulesFile{});
}

}  // namespace
}  // namespace korvane::stage_prompt::testing
