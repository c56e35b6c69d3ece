// The small blocks and rules the context and the prompt share: markdown
// sections, the open change request, the resume rule, the memory categories,
// and the stage prompt's own refusals and mode fallback.
#include <gtest/gtest.h>

#include <optional>

#include "pipeline/stage_prompt/prompt_project.h"
#include "pipeline/stage_prompt/agent_roles.h"
#include "pipeline/stage_prompt/markdown_section.h"
#include "pipeline/stage_prompt/prompt_blocks.h"
#include "pipeline/stage_prompt/stage_memory.h"
#include "pipeline/stage_prompt/stage_prompt.h"

namespace korvane::stage_prompt::testing {
namespace {

using json = nlohmann::json;

TEST(MarkdownSectionTest, CutsAtTheNextLevelTwoHeading) {
  struct Case {
    std::string document;
    std::optional<std::string> section;
  };
  // The heading matches as the start of a line, so "## Story Brief (imported)" counts. Level-three
  // headings stay inside the section, the first of two equal headings wins, and the result is
  // trimmed. A section that is empty or blank gives nullopt, just like a missing heading.
  const std::vector<Case> cases{
      {"# T\n## Story Brief\nThe brief.\n### Notes\nA note.\n## Next\nNot it.\n", "The brief.\n### Notes\nA note."},
      {"## Story Brief\n## Next\ntext\n", std::nullopt},
      {"## Story Brief\n  \n\t\n## Next\n", std::nullopt},
      {"No heading at all\n", std::nullopt},
      {"## Story Brief (imported)\n  Trimmed  \n", "Trimmed"},
      {"intro\n## Story Brief\nfirst\n## Story Brief\nsecond\n", "first"},
      {"## Story Brief\r\nline\r\n## Next", "line"},
      {"## Story Brief\nlast line without break", "last line without break"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(extract_markdown_section(c.document, "## Story Brief"), c.section) << c.document;
}

// Stage names are compared exactly, so a capital letter is enough to lose the mapping, and "chat"
// has no agent of its own here.
TEST(AgentRolesTest, OnlyTheSixStageNamesExactly) {
  EXPECT_EQ(agent_for_stage("review"), "reviewer");
  EXPECT_EQ(agent_for_stage("Review"), std::nullopt);
  EXPECT_EQ(agent_for_stage("chat"), std::nullopt);
}

TEST(StageMemoryTest, CategoriesPerStage) {
  const auto headings = [](std::string_view stage) {
    std::vector<std::string_view> names;
    // The view headings alone are collected, in the order returned, so the comparisons below also
    // pin the order in which views appear.
    for (const auto& [file, heading] : memory_categories_for_stage(stage)) names.push_back(heading);
    return names;
  };
  using Names = std::vector<std::string_view>;
  const Names three{"Facts", "Preferences", "Decisions"};
  const Names five{"Facts", "Preferences", "Decisions", "Workflows", "Mistakes"};
  EXPECT_EQ(headings("design"), (Names{"Facts", "Preferences"}));
  for (const char* stage : {"implementation", "review", "release"}) EXPECT_EQ(headings(stage), five) << stage;
  // These stages share the default of three views. "Design" with a capital lands here as well, not
  // on the two views of "design", so an unknown name yields the default and no error.
  for (const char* stage : {"scope", "architecture", "chat", "Design"}) EXPECT_EQ(headings(stage), three) << stage;
}

TEST(StageMemoryTest, UnreadableMemoryLeavesTheBlockOut) {
  PromptProject project;
  // The path continues below entries.jsonl, which turns that name into a folder. Reading it as a
  // file then fails although the path exists, and the section is left out without an error
  // reaching the caller.
  project.write(".korvane/memory/entries.jsonl/inside", "a folder in place of the file");
  EXPECT_EQ(stage_memory_section(project.state(), project.root(), kTaskId, "review"), std::nullopt);
}

TEST(PendingFeedbackTest, NewestChangeRequestUntilWorkIsResubmitted) {
  struct Case {
    std::string name;
    json events;
    std::optional<std::string> feedback;
  };
  // The parameter is json and not a string, so that the "feedback not text" case can pass the
  // number 3.
  const auto change = [](json feedback) { return json{{"type", "changes_requested"}, {"feedback", feedback}}; };
  // Only what follows the newest request matters. In "latest request" the trailing event of type
  // "x" does not clear "new", whereas revision_completed or stage_work_complete after a request
  // does. A completion that comes before the request leaves it open, as in "request after
  // completion".
  const std::vector<Case> cases{
      {"latest request", json::array({change("old"), {{"type", "note"}}, change("new"), {{"type", "x"}}}), "new"},
      {"revision completed after it", json::array({change("fix"), {{"type", "revision_completed"}}}), std::nullopt},
      {"work complete after it", json::array({change("fix"), {{"type", "stage_work_complete"}}}), std::nullopt},
      {"request after completion", json::array({{{"type", "stage_work_complete"}}, change("again")}), "again"},
      {"feedback not text", json::array({change(3)}), std::nullopt},
      {"no events", json::array(), std::nullopt},
  };
  for (const auto& c : cases) {
    PromptProject project;
    project.write_state({{"events", c.events}});
    EXPECT_EQ(pending_feedback(project.root(), kTaskId), c.feedback) << c.name;
  }
  // A task without state.json and one whose state has no events list both count as having no
  // feedback.
  PromptProject no_state;
  EXPECT_EQ(pending_feedback(no_state.root(), kTaskId), std::nullopt);
  PromptProject no_list;
  no_list.write(".korvane/tasks/" + std::string(kTaskId) + "/state.json", R"({"id":"x"})");
  EXPECT_EQ(pending_feedback(no_list.root(), kTaskId), std::nullopt);
}

TEST(OpenQuestionAnswersTest, NoneWithoutAnsweredOrSuggestedQuestions) {
  PromptProject project;
  EXPECT_EQ(open_question_answers(project.root(), kTaskId), std::nullopt);
  // An actions.json that cannot be parsed gives the same result as an absent one.
  project.write(".korvane/tasks/" + std::string(kTaskId) + "/actions.json", "not json");
  EXPECT_EQ(open_question_answers(project.root(), kTaskId), std::nullopt);
}

TEST(ResumeSectionTest, AutonomousLaunchLacksTheLaterInSessionParagraph) {
  const std::string supervised = first_action_on_resume_section("start");
  const std::string autonomous = first_action_on_resume_section("autonomous");
  EXPECT_TRUE(supervised.starts_with("## First Action on Resume\n\n"));
  EXPECT_NE(supervised.find("**Skip the call when this turn is read-only or a pure ack.**"), std::string::npos);
  EXPECT_NE(supervised.find("do NOT pass them as arguments"), std::string::npos);
  EXPECT_NE(supervised.find("free-form nudge"), std::string::npos);
  // This phrase marks the later-in-session paragraph, which the supervised text above must contain
  // and the autonomous one must lack.
  EXPECT_EQ(autonomous.find("free-form nudge"), std::string::npos);
  // The later-in-session paragraph stands before the one on the automatic clearing.
  EXPECT_LT(supervised.find("free-form nudge"), supervised.find("The disarm clears"));
  // "continue" gives the same text as "start", so of these three modes just "autonomous" changes
  // the section.
  EXPECT_EQ(first_action_on_resume_section("continue"), supervised);
}

TEST(StagePromptTest, UnknownLaunchModeGivesExactlyTheStartPrompt) {
  for (const char* stage : {"scope", "architecture", "design", "implementation", "review", "release"}) {
    PromptProject project;
    project.write_task("# Title\n\nBody.\n");
    project.write_state({{"stage", stage}});
    // Both prompts are built over the same project folder, so any path or task text in them is
    // equal and a difference can come from the mode alone.
    auto start = build_stage_prompt(project.root(), kTaskId, stage, "start");
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a result that holds a prompt.
    ASSERT_TRUE(start.has_value()) << start.error();
    // An empty mode, a known mode in the wrong case and an unknown word all fall back to "start"
    // without an error.
    for (const char* mode : {"", "Start", "resume"}) {
      auto other = build_stage_prompt(project.root(), kTaskId, stage, mode);
      ASSERT_TRUE(other.has_value());
      EXPECT_EQ(other->stage_prompt, start->stage_prompt) << stage << " '" << mode << "'";
    }
  }
}

TEST(StagePromptTest, Refusals) {
  PromptProject project;
  // No task is on disk yet, and both refusals name the bad stage or id rather than a missing file.
  EXPECT_EQ(build_stage_prompt(project.root(), kTaskId, "Scope", "start").error(), "No agent mapping for stage: Scope");
  EXPECT_EQ(build_stage_prompt(project.root(), "../x", "scope", "start").error(), "Invalid task ID: ../x");
  // This task.md exists but has no front matter. That makes it an error for the two stages that
  // read it, while a missing file is accepted, as the next test shows.
  project.write(".korvane/tasks/" + std::string(kTaskId) + "/task.md", "no front matter");
  for (const char* stage : {"scope", "architecture"})
    EXPECT_FALSE(build_stage_prompt(project.root(), kTaskId, stage, "start").has_value()) << stage;
  // The general branch never reads task.md.
  EXPECT_TRUE(build_stage_prompt(project.root(), kTaskId, "review", "start").has_value());
}

TEST(StagePromptTest, ScopeWithoutTaskMdStillLaunches) {
  PromptProject project;
  // Without task.md the scope prompt treats the task as new and tells the agent to start from the
  // title and the project context.
  auto prompt = build_stage_prompt(project.root(), kTaskId, "scope", "start");
  ASSERT_TRUE(prompt.has_value()) << prompt.error();
  EXPECT_NE(prompt->stage_prompt.find("\n\nNew task. Generate scope from the title and project context.\n\n"),
            std::string::npos);
}

}  // namespace
}  // namespace korvane::stage_prompt::testing
