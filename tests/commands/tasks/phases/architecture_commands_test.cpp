// Architecture decisions, the architecture reset and scope reclassifications
// over a real task folder and recorded terminal input.
#include "commands/tasks/phases/architecture_commands.h"

#include <gtest/gtest.h>

#include "pipeline/stage_pipeline/handoff/task_fixture.h"
#include "support/file_size_limit.h"

namespace korvane::commands::tasks {
namespace {

using testing::kTaskId;
using testing::read_text;
using testing::write_text;
namespace fs = std::filesystem;

class ArchitectureCommands : public testing::TaskProject {
 protected:
  void with_state(const std::function<void(records::StateJson&)>& change) {
    auto task = base_state("architecture");
    change(task);
    write_state(task);
  }
};

TEST_F(ArchitectureCommands, AnswersOutsideTheDecisionsPassAreDroppedWithoutAWrite) {
  for (auto intel : {std::optional<nlohmann::json>(), std::optional<nlohmann::json>({{"pass", "full"}}),
                     std::optional<nlohmann::json>(nlohmann::json::array({"decisions"}))}) {
    with_state([&](records::StateJson& task) { task.architecture_intel = intel; });
    const std::string before = read_text(folder_ / "state.json");
    ASSERT_TRUE(record_architecture_decisions(*state_, kTaskId, {{"d1", {{"kind", "option"}}}}));
    EXPECT_EQ(read_text(folder_ / "state.json"), before);
  }
}

TEST_F(ArchitectureCommands, DuringTheDecisionsPassTheLatestAnswersReplaceEarlierOnes) {
  with_state([](records::StateJson& task) {
    task.architecture_intel = nlohmann::json{{"pass", "decisions"}, {"decisions", nlohmann::json::array()}};
  });
  ASSERT_TRUE(record_architecture_decisions(*state_, kTaskId, {{"d1", {{"kind", "option"}, {"optionIndex", 0}}}}));
  ASSERT_TRUE(record_architecture_decisions(*state_, kTaskId, {{"d2", {{"kind", "freeform"}, {"text", "Redis"}}}}));
  auto intel = state().architecture_intel.value();
  EXPECT_EQ(intel["answers"], (nlohmann::json{{"d2", {{"kind", "freeform"}, {"text", "Redis"}}}}));
  EXPECT_EQ(intel["pass"], "decisions");
  EXPECT_NE(state().updated_at, "2026-01-01T00:00:00Z");
}

struct SectionCase {
  const char* name;
  const char* body;
  const char* expected;
};

TEST_F(ArchitectureCommands, ResetCutsTheArchitectureSectionOutOfTheDocument) {
  const SectionCase cases[] = {
      {"followed by review", "# T\n\n## Architecture\n\nUse a queue.\n\n## Review\n\nok\n", "# T\n\n## Review\n\nok\n"},
      {"last section", "# T\n\nIntro.\n\n## Architecture Notes\n\nUse a queue.\n\n\n", "# T\n\nIntro.\n"},
      {"no section", "# T\n\n## Scope\n\nx\n", "# T\n\n## Scope\n\nx\n"},
  };
  for (const auto& c : cases) {
    write_text(folder_ / "task.md", testing::task_document("architecture", c.body));
    ASSERT_TRUE(reset_architecture_intel(app_, *state_, kTaskId)) << c.name;
    EXPECT_EQ(read_text(folder_ / "task.md"), testing::task_document("architecture", c.expected)) << c.name;
  }
}

TEST_F(ArchitectureCommands, ResetClearsTheStageResultsButNotTheTasksPlace) {
  with_state([](records::StateJson& task) {
    task.stage = "implementation";
    task.architecture_intel = nlohmann::json{{"pass", "full"}};
    task.stage_content = records::TextMap{{"architecture", "## Architecture"}, {"scope", "s"}};
    task.stage_approvals = records::TextMap{{"architecture", "2026-01-02T00:00:00Z"}};
    task.stages = codec::Map<records::StageState>{{"architecture",
                                                   {records::StageStatus::approved, "2026-01-02T00:00:00Z",
                                                    "2026-01-01T00:00:00Z", 4, "boom", records::PhaseStatus::running}}};
    task.events = {{{"type", "stage_content_updated"}, {"stage", "architecture"}, {"revision", 2}},
                   {{"type", "stage_content_updated"}, {"stage", "architecture"}, {"revision", 5}},
                   {{"type", "stage_content_updated"}, {"stage", "scope"}, {"revision", 9}},
                   {{"type", "stage_content_updated"}, {"stage", "architecture"}, {"revision", "7"}}};
  });
  ASSERT_TRUE(reset_architecture_intel(app_, *state_, kTaskId));
  ASSERT_TRUE(reset_architecture_intel(app_, *state_, kTaskId));

  auto task = state();
  EXPECT_EQ(task.stage, "implementation");
  EXPECT_FALSE(task.architecture_intel);
  EXPECT_EQ(task.stage_content, (records::TextMap{{"scope", "s"}}));
  ASSERT_TRUE(task.stage_approvals);
  EXPECT_TRUE(task.stage_approvals->empty());
  const auto& architecture = task.stages->at("architecture");
  EXPECT_EQ(architecture, (records::StageState{records::StageStatus::not_started, std::nullopt, std::nullopt, 0,
                                               std::nullopt, records::PhaseStatus::running}));
  EXPECT_EQ(task.events.size(), 4u);

  auto payloads = emitted("mcp:stage-content-updated");
  ASSERT_EQ(payloads.size(), 2u);
  const nlohmann::json expected = {{"taskId", kTaskId},
                                   {"stage", "architecture"},
                                   {"content", ""},
                                   {"changeSummary", "Architecture reset"},
                                   {"revision", 6}};
  EXPECT_EQ(payloads[0], expected);
  EXPECT_EQ(payloads[1], expected);
}

TEST_F(ArchitectureCommands, ResetCreatesNoMapsAndDropsAnEmptiedContentMap) {
  ASSERT_TRUE(reset_architecture_intel(app_, *state_, kTaskId));
  EXPECT_FALSE(state().stage_content);
  EXPECT_FALSE(state().stage_approvals);
  EXPECT_EQ(emitted("mcp:stage-content-updated").at(0)["revision"], 1);

  with_state([](records::StateJson& task) { task.stage_content = records::TextMap{{"architecture", "a"}}; });
  ASSERT_TRUE(reset_architecture_intel(app_, *state_, kTaskId));
  EXPECT_FALSE(state().stage_content);
  EXPECT_EQ(read_text(folder_ / "state.json").find("stageContent"), std::string::npos);
}

TEST_F(ArchitectureCommands, AnUnwritableDocumentStopsTheResetBeforeTheState) {
  write_text(folder_ / "task.md", testing::task_document("architecture", "## Architecture\nx\n"));
  with_state([](records::StateJson& task) { task.architecture_intel = nlohmann::json{{"pass", "full"}}; });
  const std::string before = read_text(folder_ / "state.json");
  const auto reset = [&] {
    const support::FileSizeLimit no_writes(0);
    return reset_architecture_intel(app_, *state_, kTaskId);
  }();
  ASSERT_FALSE(reset);
  EXPECT_TRUE(reset.error().starts_with("Failed to write task.md: ")) << reset.error();
  EXPECT_EQ(read_text(folder_ / "state.json"), before);
}

const char* const kFullOpening =
    "The builder reclassified scope items in the pane. Apply these changes now and rescope accordingly.";
const char* const kIntentOpening =
    "The builder reclassified scope items in the pane while reviewing the Intent Check summary.";

TEST(BuildReclassificationPrompt, LeavesOutTheParagraphOfAnEmptyList) {
  const std::string only_out = build_reclassification_prompt({}, {"Dark mode", "Export"}, true);
  EXPECT_EQ(only_out,
            std::string(kFullOpening) +
                "\n\nRemove from scope — for each item below, make it an Out of Scope exclusion (phrase it as "
                "something explicitly NOT being built) and remove it from the requirements, acceptance criteria, "
                "and implementation phases:\n\n- Dark mode\n- Export\n\nThen call korvane_update_scope with the "
                "revised full scope (increment the revision) and korvane_request_review with a one-line summary. "
                "Do not ask clarifying questions — apply the reclassification directly.");

  const std::string both = build_reclassification_prompt({"SSO"}, {"Export"}, false);
  EXPECT_TRUE(both.starts_with(kIntentOpening));
  EXPECT_NE(both.find("integrate it into What We're Building and Expected Outcome. Make sure none of these "
                      "remain under Out of Scope:\n\n- SSO\n\nRemove from scope"),
            std::string::npos);
  EXPECT_TRUE(
      both.ends_with("Stay on the Intent Check; do not draft the detailed plan yet. Do not ask clarifying "
                     "questions — apply the reclassification directly."));
}

class ScopeReclassifications : public ArchitectureCommands {
 protected:
  void scope_launches(std::vector<const char*> modes) {
    with_state([&](records::StateJson& task) {
      task.stage = "scope";
      for (const char* mode : modes) {
        task.events.push_back({{"type", "stage_agent_started"}, {"stage", "scope"}, {"mode", mode}});
      }
    });
  }
  // The instruction typed, without the paste frame.
  static std::string pasted(const std::string& typed) {
    EXPECT_TRUE(typed.starts_with("\x1b[200~") && typed.ends_with("\x1b[201~\r")) << typed;
    return typed.size() < 13 ? typed : typed.substr(6, typed.size() - 13);
  }
};

TEST_F(ScopeReclassifications, NothingLeftAfterTrimmingIsRefused) {
  auto refused = submit_scope_reclassifications(*state_, kTaskId, {"  ", ""}, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "No reclassifications to submit");
}

TEST_F(ScopeReclassifications, TheVariantFollowsTheNewestDecidingScopeLaunch) {
  struct Case {
    std::vector<const char*> modes;
    bool full_scope;
  } cases[] = {{{}, true},
               {{"start"}, false},
               {{"start", "continue"}, false},
               {{"start", "approve_initial"}, true},
               {{"autonomous", "start", "continue"}, false}};
  for (const auto& c : cases) {
    auto typed = add_session("s-" + std::to_string(sessions_.size()), "scope");
    scope_launches(c.modes);
    ASSERT_TRUE(submit_scope_reclassifications(*state_, kTaskId, {"  SSO  "}, {}));
    EXPECT_EQ(pasted(*typed), build_reclassification_prompt({"SSO"}, {}, c.full_scope));
    pty::stop_session(*sessions_.back());
  }
}

TEST_F(ScopeReclassifications, OnlyALiveScopeAgentIsAddressed) {
  auto run = add_session("a-run", "run");
  auto implementer = add_session("b-impl", "implementation");
  auto undelivered = submit_scope_reclassifications(*state_, kTaskId, {}, {"Export"});
  ASSERT_TRUE(undelivered);
  EXPECT_FALSE(*undelivered) << "no scope agent received the moves";
  EXPECT_TRUE(run->empty());
  EXPECT_TRUE(implementer->empty());

  auto scope = add_session("c-scope", "scope");
  auto delivered = submit_scope_reclassifications(*state_, kTaskId, {}, {"Export"});
  ASSERT_TRUE(delivered);
  EXPECT_TRUE(*delivered);
  EXPECT_TRUE(implementer->empty());
  EXPECT_NE(scope->find("- Export"), std::string::npos);
}

TEST_F(ScopeReclassifications, ItemsCannotEndThePasteEarly) {
  auto scope = add_session("a", "scope");
  ASSERT_TRUE(submit_scope_reclassifications(*state_, kTaskId, {"x\x1b[201~y"}, {}));
  EXPECT_EQ(scope->find("\x1b[201~"), scope->size() - 7);
  EXPECT_NE(scope->find("- x[201~y"), std::string::npos);
}

}  // namespace
}  // namespace korvane::commands::tasks
