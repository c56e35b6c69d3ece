// The stage context over small real projects: which blocks each stage gets and
// in which order, the scope context with its parent task, and its failures.
#include <gtest/gtest.h>
#include <functional>

#include "pipeline/stage_prompt/prompt_project.h"
#include "pipeline/stage_prompt/stage_context.h"

namespace korvane::stage_prompt::testing {
namespace {

using json = nlohmann::json;

// Offset of `needle` in `text`, failing the test when it is missing.
std::size_t at(const std::string& text, std::string_view needle) {
  const auto found = text.find(needle);
  // A function that returns a value cannot use the fatal ASSERT macros, so a missing needle is
  // recorded as a failure and npos goes back to the caller, which carries on.
  EXPECT_NE(found, std::string::npos) << "missing: " << needle;
  return found;
}

TEST(StageContextTest, TaskWithoutTaskMdIsTitledWithItsIdAndHasNoBody) {
  PromptProject project;
  auto context = build_stage_context(project.state(), project.root(), kTaskId, "design");
  ASSERT_TRUE(context.has_value()) << context.error();
  // The whole context is one line. Blocks without a source are left out here, with no placeholder
  // such as project_context_block gives for a missing profile.
  EXPECT_EQ(*context, "## Task: " + std::string(kTaskId));
}

TEST(StageContextTest, ImplementationCarriesEveryBlockInOrder) {
  PromptProject project;
  project.write(".korvane/project.md", "A web shop.\n");
  // The first entry added gets the id m1, which the expected memory line below relies on. Its
  // category "mistake" places it under the Mistakes heading.
  project.add_memory({{"category", "mistake"}, {"summary", "Flaky clock"}});
  // r1 has a category and is printed with the "[testing]" prefix. r3 has an empty one and is
  // printed without brackets. r2 lists no stages, which means it applies to none, not to all of
  // them.
  project.write(
      ".korvane/ops-rules/rules.json",
      R"({"rules":[{"id":"r1","category":"testing","summary":"Run tests","detail":"Always.","stages":["implementation"]},
                             {"id":"r2","summary":"Never","detail":"No stages.","stages":[]},
                             {"id":"r3","category":"","summary":"Small commits","detail":"Keep them small.","stages":["implementation","review"]}]})");
  project.write_task("# Magic link\n\nBody text.\n\n");
  project.write(".korvane/tasks/" + std::string(kTaskId) + "/attachments/mock.png", "png");
  // Each earlier stage's output is trimmed, so " The scope. " becomes "The scope.". The design
  // text is blank and loses its block, and the stage being built does not get its own output back.
  project.write_state({{"stage", "implementation"},
                       {"stageContent",
                        {{"scope", " The scope. "},
                         {"design", "  \n "},
                         {"architecture", "Arch."},
                         {"implementation", "Not earlier."}}}});

  auto context = build_stage_context(project.state(), project.root(), kTaskId, "implementation");
  ASSERT_TRUE(context.has_value()) << context.error();
  const std::string& text = *context;
  // The offsets are listed in the order the blocks must have, so the sorted check below fails as
  // soon as two blocks change places. A new block in this context belongs at its position in this
  // list.
  const std::vector<std::size_t> order{
      at(text, "## Project Profile\nA web shop.\n"),
      at(text, "## Project Memory\n### Mistakes\n- [m1] **Flaky clock**"),
      at(text, "## Project Rules\n"),
      at(text, "## Task: Magic link"),
      at(text, "## Task Body\n# Magic link\n\nBody text."),
      at(text, "## Attached Images\n"),
      at(text, "## Scope Output\nThe scope."),
      at(text, "## Architecture Output\nArch."),
      at(text, "## State (state.json)\n```json\n{"),
  };
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << text;
  // The two rules must stand on adjacent lines, which also shows that nothing was printed for r2
  // between them.
  EXPECT_NE(text.find("- [testing] **Run tests** — Always.\n- **Small commits** — Keep them small.\n\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("No stages."), std::string::npos);
  EXPECT_EQ(text.find("## Design Output"), std::string::npos);
  EXPECT_EQ(text.find("## Implementation Output"), std::string::npos);
  EXPECT_EQ(text.find("## Design System"), std::string::npos);
  // The closing fence of the state block must be the last text of the context, so nothing may be
  // appended after the state.
  EXPECT_TRUE(text.ends_with("\n```")) << text;
}

TEST(StageContextTest, StateBlockByStage) {
  struct Case {
    std::string stage;
    std::string heading;  // empty: no state block
  };
  const std::vector<Case> cases{{"implementation", "## State (state.json)"},
                                {"review", "### Task State (state.json)"},
                                {"release", "### Task State (state.json)"},
                                {"design", ""},
                                {"architecture", ""}};
  for (const auto& c : cases) {
    PromptProject project;
    project.write(".korvane/design-system/design-tokens.json", "{\"color\":\"red\"}");
    project.write_state({{"stage", c.stage}});
    auto context = build_stage_context(project.state(), project.root(), kTaskId, c.stage);
    ASSERT_TRUE(context.has_value()) << c.stage;
    // Both headings contain "(state.json)", so its absence rules out either form of the block for
    // design and architecture.
    if (c.heading.empty())
      EXPECT_EQ(context->find("(state.json)"), std::string::npos) << c.stage;
    else
      EXPECT_NE(context->find(c.heading + "\n```json\n{"), std::string::npos) << c.stage;
    // Only the design stage gets the design system, here the tokens part alone.
    EXPECT_EQ(
        context->find("## Design System\n\n### Design Tokens\n```json\n{\"color\":\"red\"}\n```") != std::string::npos,
        c.stage == "design")
        << c.stage;
  }
}

TEST(StageContextTest, UnreadableStateKeepsAnEmptyStateBlock) {
  PromptProject project;
  // Writing a file below state.json makes that name a folder, so it exists but cannot be read as a
  // file. The context is still built, and the block keeps its heading and fences around an empty
  // line.
  project.write(".korvane/tasks/" + std::string(kTaskId) + "/state.json/inside", "a folder, not a file");
  auto context = build_stage_context(project.state(), project.root(), kTaskId, "review");
  ASSERT_TRUE(context.has_value());
  EXPECT_TRUE(context->ends_with("### Task State (state.json)\n```json\n\n```")) << *context;
}

TEST(StageContextTest, DesignGetsFactsAndPreferencesOnlyAndReviewAllFive) {
  PromptProject project;
  // The ids follow the loop, m1 for tech-stack up to m5 for anti-pattern. Each category falls
  // under a different view, so an id found directly below a heading proves which view that
  // category belongs to.
  for (const char* category : {"tech-stack", "correction", "decision", "workflow", "anti-pattern"})
    project.add_memory({{"category", category}, {"summary", category}});
  auto design = build_stage_context(project.state(), project.root(), kTaskId, "design");
  auto review = build_stage_context(project.state(), project.root(), kTaskId, "review");
  ASSERT_TRUE(design.has_value() && review.has_value());
  EXPECT_NE(design->find("## Project Memory\n### Facts\n- [m1] **tech-stack**"), std::string::npos) << *design;
  EXPECT_NE(design->find("### Preferences\n- [m2] **correction**"), std::string::npos);
  // The entries for these views do exist, so their headings are missing because of the stage and
  // not for lack of content.
  for (const char* absent : {"### Decisions", "### Workflows", "### Mistakes"})
    EXPECT_EQ(design->find(absent), std::string::npos) << absent;
  EXPECT_NE(review->find("### Facts\n- [m1]"), std::string::npos);
  EXPECT_NE(review->find("### Preferences\n- [m2]"), std::string::npos);
  EXPECT_NE(review->find("### Decisions\n- [m3]"), std::string::npos);
  EXPECT_NE(review->find("### Workflows\n- [m4]"), std::string::npos);
  EXPECT_NE(review->find("### Mistakes\n- [m5]"), std::string::npos);
}

TEST(StageContextTest, ScopeContextHasBriefParentAndNoBody) {
  PromptProject project;
  project.write(".korvane/project.md", "Profile.");
  // The brief keeps its level-three "Notes" part and stops at "## Other". Scope gets the brief
  // instead of the task body, so "Not brief." must not show up in the exact comparison below.
  project.write_task("# Follow-up\n\n## Story Brief\nMake it faster.\n### Notes\nCache.\n## Other\nNot brief.\n");
  // followsFrom is what links the child to its parent. The parent's own files are written next,
  // under the other id.
  project.write_state({{"followsFrom", "task-parent-01"}});
  project.write_task("# Parent title\n\n## Story Brief\nFirst version.\n", "task-parent-01");
  // Decisions are picked by event type: the "note" event also has a decision field, yet it is left
  // out. The loop-back entry has no detail, so its line ends with the quoted reason.
  project.write_state({{"stageContent", {{"scope", " Parent scope. "}}},
                       {"events", json::array({{{"type", "decision"}, {"decision", "Use Redis"}},
                                               {{"type", "note"}, {"decision", "not a decision event"}},
                                               {{"type", "decision"}, {"decision", "Keep REST"}}})},
                       {"loopBackHistory", json::array({{{"fromStage", "review"},
                                                         {"reason", "slow"},
                                                         {"actor", {{"kind", "user"}}},
                                                         {"occurredAt", "2026-01-05T00:00:00Z"}}})}},
                      "task-parent-01");

  auto context = build_stage_context(project.state(), project.root(), kTaskId, "scope");
  ASSERT_TRUE(context.has_value()) << context.error();
  // The full text is compared, which also fixes what scope does not receive: here it has no "##
  // Task Body" and no state block, although both files exist. The parent's facts come before the
  // child's brief and title.
  EXPECT_EQ(*context,
            "## Project Profile\nProfile.\n\n"
            "## Parent Task Context\n\n"
            "This task is a follow-up to `task-parent-01` — \"Parent title\". The original task is already completed; "
            "the sections below summarise what was built so you can scope the new increment without restarting from "
            "scratch.\n\n"
            "**Parent title:** Parent title\n\n"
            "### Parent Story Brief\nFirst version.\n\n"
            "### Parent Final Scope\nParent scope.\n\n"
            "### Parent Decisions Logged\n- Use Redis\n- Keep REST\n\n"
            "### Parent Loop-Back History\n1 loop-back(s) on the parent task. Detail:\n\n"
            "## Loop-Back History\n- 2026-01-05T00:00:00Z — from review (actor: user) — \"slow\"\n\n"
            "## Builder's Brief\nMake it faster.\n### Notes\nCache.\n\nUse this as your primary input for scoping.\n\n"
            "## Task: Follow-up");
}

TEST(StageContextTest, ParentIdThatIsNotAValidTaskIdNeverBecomesAPath) {
  PromptProject project;
  // A readable task two folders up from the task store, which "../.." would reach.
  project.write(".korvane/task.md",
                "---\nkorvane:\n  id: x\n  status: active\n  stage: scope\n  phase: 0\n"
                "  total_phases: 0\n---\n\n# Outside secret\n");
  // From `.korvane/tasks`, the id "../../.korvane" would lead to the folder that holds the planted
  // task.md. "task-gone" is an ordinary id without a folder. All four give the same sentence, and
  // a bad parent does not make the child's context fail.
  for (const std::string parent : {"../..", "../../.korvane", "Task-Upper", "task-gone"}) {
    // The state is overwritten on each turn within one project, so the planted file stays in place
    // for every parent id.
    project.write_state({{"followsFrom", parent}});
    auto context = build_stage_context(project.state(), project.root(), kTaskId, "scope");
    ASSERT_TRUE(context.has_value()) << parent;
    EXPECT_NE(context->find("## Parent Task Context\n(parent task `" + parent + "` no longer exists)"),
              std::string::npos)
        << *context;
    EXPECT_EQ(context->find("Outside secret"), std::string::npos) << parent;
  }
}

TEST(StageContextTest, LongParentSummaryIsCutToExactly8000CodePoints) {
  PromptProject project;
  project.write_task("# Child\n");
  project.write_state({{"followsFrom", "task-parent-02"}});
  std::string scope;
  // This makes 9000 characters in 27000 bytes, since each round adds three characters and 2 + 3 +
  // 4 bytes. The text is over the limit by either count, and a cut by bytes would keep far fewer
  // than 8000 characters or could split one in the middle.
  for (int i = 0; i < 3000; ++i) scope += "ä€😀";  // two, three and four bytes per character
  project.write_task("# Parent\n", "task-parent-02");
  project.write_state({{"stageContent", {{"scope", scope}}}}, "task-parent-02");

  auto context = build_stage_context(project.state(), project.root(), kTaskId, "scope");
  ASSERT_TRUE(context.has_value());
  const std::string suffix = "\n\n... (truncated, see task-parent-02/task.md for full content)";
  const auto start = context->find("## Parent Task Context");
  const auto end = context->find(suffix);
  ASSERT_NE(end, std::string::npos) << *context;
  // The measured block runs from the heading through the end of the suffix, so the limit of 8000
  // includes both. This differs from truncate_for_context, which keeps 16000 characters and adds
  // its suffix on top.
  const std::string block = context->substr(start, end + suffix.size() - start);
  std::size_t code_points = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes gives one per
  // character. "€" is E2 82 AC: E2 counts, 82 and AC do not.
  for (char byte : block) code_points += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  EXPECT_EQ(code_points, 8000u);
  // The cut applies to the parent block alone, so the child's own title must still follow it in
  // full.
  EXPECT_TRUE(context->substr(end + suffix.size()).starts_with("\n\n## Task: Child"));
}

TEST(StageContextTest, AttachmentsListOnlyLowerCaseImageFilesInsideTheFolder) {
  PromptProject project;
  const fs::path folder = project.task_folder() / "attachments";
  // b.png is written before a.webp but must be listed after it, so the order comes from the names
  // and not from when the files were created.
  project.write(".korvane/tasks/" + std::string(kTaskId) + "/attachments/b.png", "png");
  project.write(".korvane/tasks/" + std::string(kTaskId) + "/attachments/a.JPG", "jpg");
  project.write(".korvane/tasks/" + std::string(kTaskId) + "/attachments/notes.txt", "txt");
  project.write(".korvane/tasks/" + std::string(kTaskId) + "/attachments/a.webp", "webp");
  project.write("outside/secret.png", "not an attachment");
  // The link itself has an image name and lies in the folder, but its target is outside it. The
  // folder exists by now because the writes above created it.
  fs::create_symlink(project.root() / "outside" / "secret.png", folder / "link.png");

  auto context = build_stage_context(project.state(), project.root(), kTaskId, "design");
  ASSERT_TRUE(context.has_value());
  // Images are listed with the full path of the attachments folder, which is what the agent hands
  // to the Read tool.
  EXPECT_NE(context->find("## Attached Images\n\nThe builder attached the following images to this task. Use the "
                          "Read tool to view them for visual context:\n\n- `" +
                          (folder / "a.webp").string() + "`\n- `" + (folder / "b.png").string() + "`"),
            std::string::npos)
      << *context;
  EXPECT_EQ(context->find("a.JPG"), std::string::npos);
  EXPECT_EQ(context->find("notes.txt"), std::string::npos);
  EXPECT_EQ(context->find("secret.png"), std::string::npos);
}

TEST(StageContextTest, FailsOnlyForTheTaskItself) {
  struct Case {
    std::string name;
    std::string task_id;
    std::function<void(const PromptProject&)> setup;
    std::string error_start;
  };
  // The first two cases fail on the id alone and need no setup. The third makes task.md a folder,
  // so reading it fails. The last has a readable file without front matter. Its empty error_start
  // matches any message, so for that case only a non-empty error is required.
  const std::vector<Case> cases{
      {"invalid id", "../escape", [](const PromptProject&) {}, "Invalid task ID: ../escape"},
      {"empty id", "", [](const PromptProject&) {}, "Task ID must not be empty"},
      {"unreadable task.md", std::string(kTaskId),
       [](const PromptProject& p) { p.write(".korvane/tasks/" + std::string(kTaskId) + "/task.md/inside", ""); },
       "Failed to read task.md for " + std::string(kTaskId) + ": "},
      {"front matter without delimiters", std::string(kTaskId),
       [](const PromptProject& p) { p.write(".korvane/tasks/" + std::string(kTaskId) + "/task.md", "# No header\n"); },
       ""},
  };
  for (const auto& c : cases) {
    // Scope and implementation contexts are put together differently, so each failure is checked
    // through both.
    for (const char* stage : {"scope", "implementation"}) {
      PromptProject project;
      c.setup(project);
      auto context = build_stage_context(project.state(), project.root(), c.task_id, stage);
      ASSERT_FALSE(context.has_value()) << c.name << " " << stage;
      EXPECT_TRUE(context.error().starts_with(c.error_start)) << c.name << ": " << context.error();
      EXPECT_FALSE(context.error().empty());
    }
  }
}

}  // namespace
}  // namespace korvane::stage_prompt::testing
