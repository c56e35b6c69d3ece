// The first task.md and state.json of a new task, and how their values read back.
#include <gtest/gtest.h>

#include "pipeline/stage_pipeline/creation/new_task_parts.h"
#include "records/front_matter/task_document.h"

namespace korvane::creation {
namespace {

// Checks the text new_task_md builds for a fresh task.md and the record new_task_state builds for
// state.json. The tests start from this minimal document, which sets none of the optional fields,
// and change what they need. Output is compared as exact text where the layout matters, and passed
// through records::parse_task_frontmatter where the values matter. Both builders must agree on the
// starting point: active, stage scope, phase 0 of 1.
NewTaskDocument plain_document() {
  return NewTaskDocument{.id = "task-fix-login-01jabcdewxyz",
                         .title = "Fix login",
                         .type = "task",
                         .priority = "normal",
                         .source = "manual"};
}

TEST(NewTaskMd, TitleOnlyGivesTheFixedLayout) {
  const auto text = new_task_md(plain_document());
  ASSERT_TRUE(text) << text.error();
  // An unset creator still gets explicit null lines for created_by and assignee, while unset
  // source details and follows_from get no line at all. The body is followed by one line break, so
  // an empty body shows up as the second empty line at the end.
  EXPECT_EQ(*text,
            "---\n"
            "korvane:\n"
            "  id: task-fix-login-01jabcdewxyz\n"
            "  type: task\n"
            "  status: active\n"
            "  stage: scope\n"
            "  phase: 0\n"
            "  total_phases: 1\n"
            "  priority: normal\n"
            "  source: manual\n"
            "  mode: human-in-the-loop\n"
            "  created_by: null\n"
            "  assignee: null\n"
            "---\n"
            "\n"
            "# Fix login\n"
            "\n"
            "## Story Brief\n"
            "\n"
            "\n");
}

TEST(NewTaskMd, OptionalLinesComeInOrderAndTheHandleFillsBoth) {
  auto document = plain_document();
  document.source_system = "github";
  document.source_id = "ENG-7";
  document.source_url = "https://example.invalid/7";
  document.follows_from = "task-parent-01jabcdewxyz";
  document.created_by = "octo-cat";
  document.body = "Context here";
  const auto text = new_task_md(document);
  ASSERT_TRUE(text) << text.error();
  // The optional lines sit between source and mode, in this order whatever order the fields were
  // set in. The single created_by handle is written as the assignee too.
  EXPECT_NE(text->find("  source: manual\n"
                       "  source_system: github\n"
                       "  source_id: ENG-7\n"
                       "  source_url: https://example.invalid/7\n"
                       "  follows_from: task-parent-01jabcdewxyz\n"
                       "  mode: human-in-the-loop\n"
                       "  created_by: octo-cat\n"
                       "  assignee: octo-cat\n"),
            std::string::npos)
      << *text;
  EXPECT_TRUE(text->ends_with("## Story Brief\n\nContext here\n"));
}

// Values that a plain scalar would not carry: each must read back as exactly the text given.
TEST(NewTaskMd, AwkwardValuesReadBackUnchanged) {
  // Unquoted, 42 would be read as a number and true as a boolean, "x #y" would lose everything
  // from the # as a comment, and " pad " would lose its outer spaces.
  const std::vector<std::string> values = {"42",   "007",  "true",   "null", "~",     "#urgent",
                                           "a: b", "x #y", "- item", "",     " pad ", "[list]",
                                           "it's", "3.5",  "yes",    "@me",  "key:",  "Ünïcode ✓"};
  for (const auto& value : values) {
    auto document = plain_document();
    // One value goes into six fields at once, so quoting left out for a single field fails the
    // test.
    document.type = value;
    document.priority = value;
    document.source = value;
    document.source_id = value;
    document.source_system = value;
    document.source_url = value;
    const auto text = new_task_md(document);
    ASSERT_TRUE(text) << value << ": " << text.error();
    const auto parsed = records::parse_task_frontmatter(*text);
    ASSERT_TRUE(parsed) << value << ": " << parsed.error() << "\n" << *text;
    const auto& fm = parsed->frontmatter;
    EXPECT_EQ(fm.type, value);
    EXPECT_EQ(fm.priority, value);
    EXPECT_EQ(fm.source, value);
    EXPECT_EQ(fm.source_id, value);
    EXPECT_EQ(fm.source_system, value);
    EXPECT_EQ(fm.source_url, value);
    // The fixed neighbours and the title are checked as well, since a badly quoted value could
    // spill into the lines after it.
    EXPECT_EQ(fm.status, "active");
    EXPECT_EQ(fm.stage, "scope");
    EXPECT_EQ(parsed->title, "Fix login");
  }
}

TEST(NewTaskMd, LineBreaksInTheTitleAndFrontMatterValuesAreRefused) {
  struct Case {
    // Serves both as the label of a failing case and as the field name expected inside the error
    // text.
    const char* field;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*set)(NewTaskDocument&, std::string);
  };
  const Case cases[] = {
      {"title", [](NewTaskDocument& d, std::string v) { d.title = std::move(v); }},
      {"type", [](NewTaskDocument& d, std::string v) { d.type = std::move(v); }},
      {"priority", [](NewTaskDocument& d, std::string v) { d.priority = std::move(v); }},
      {"source", [](NewTaskDocument& d, std::string v) { d.source = std::move(v); }},
      {"source system", [](NewTaskDocument& d, std::string v) { d.source_system = std::move(v); }},
      {"source id", [](NewTaskDocument& d, std::string v) { d.source_id = std::move(v); }},
      {"source url", [](NewTaskDocument& d, std::string v) { d.source_url = std::move(v); }},
      {"creator handle", [](NewTaskDocument& d, std::string v) { d.created_by = std::move(v); }},
  };
  // Besides LF, CR and CRLF, these are the UTF-8 bytes of U+0085, U+2028 and U+2029, which YAML
  // 1.1 also counts as line breaks.
  for (const std::string breaker : {"\n", "\r", "\r\n", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
    for (const auto& c : cases) {
      auto document = plain_document();
      // The tail has the indentation of a front matter key. If the break were written out as it
      // is, "normal" would end its line and a second status line would follow.
      c.set(document, "normal" + breaker + "  status: completed");
      const auto text = new_task_md(document);
      ASSERT_FALSE(text) << c.field;
      EXPECT_EQ(text.error(), std::string("Invalid task ") + c.field + ": line breaks are not allowed");
    }
  }
}

// The timestamp is passed in rather than read from a clock, so the result can be compared exactly.
TEST(NewTaskState, StartsActiveOnScopeWithSixFreshStages) {
  const auto state = new_task_state("task-a-01jabcdewxyz", "2026-01-02T03:04:05Z");
  EXPECT_EQ(state.id, "task-a-01jabcdewxyz");
  EXPECT_EQ(state.status, "active");
  EXPECT_EQ(state.stage, "scope");
  EXPECT_EQ(state.phase, 0u);
  EXPECT_EQ(state.total_phases, 1u);
  EXPECT_EQ(state.created_at, "2026-01-02T03:04:05Z");
  // A new task has not been changed yet, so both times come from the one argument.
  EXPECT_EQ(state.updated_at, state.created_at);
  EXPECT_TRUE(state.events.empty());
  // These two must be fatal: the loop below dereferences stages, and it would pass without
  // checking anything if the map were empty.
  ASSERT_TRUE(state.stages);
  ASSERT_EQ(state.stages->size(), 6u);
  for (const auto& [name, stage] : *state.stages) {
    // Every stage must equal a default-constructed StageState, the current scope stage included:
    // being the current stage does not mark it as started.
    EXPECT_EQ(stage, records::StageState{}) << name;
  }
  // These stay unset, which differs from being set to an empty value.
  EXPECT_FALSE(state.owner_device_id);
  EXPECT_FALSE(state.follows_from);
  EXPECT_FALSE(state.worktree_base_branch_override);
  EXPECT_FALSE(state.workflow);
}

}  // namespace
}  // namespace korvane::creation
