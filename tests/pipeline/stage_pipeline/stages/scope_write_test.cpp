// The scope's write on a task folder: what state.json records when the scope is
// written on its own stage and when an agent amends it from a later one.
#include "pipeline/stage_pipeline/stages/scope_write.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "records/front_matter/task_document.h"
#include "records/task_state/loop_back.h"
#include "records/task_state/state_json.h"
#include "store/task_store/state_file.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::stages {
namespace {

// Checks what write_scope leaves on disk and what it returns, by putting a task on a chosen stage,
// writing the same scope text and reading both task files back. On a later stage the call returns
// that stage's name and records an amendment beside the update. On the scope stage itself it
// returns an empty optional and records the update alone.
constexpr std::string_view kScope =
    "## What We're Building\nA login.\n\n## Expected Outcome\n- users sign in\n\n## Out of Scope\nSSO.\n";

// Writes task.md and state.json with the same stage and sets neither stages nor events, so
// whatever the tests find there afterwards was put there by write_scope.
std::filesystem::path task_on(const support::TempFolder& project, const std::string& stage) {
  const auto folder = project.path() / "t1";
  records::TaskFrontmatter frontmatter;
  frontmatter.id = "t1";
  frontmatter.status = "active";
  frontmatter.stage = stage;
  support::write_text(folder / "task.md", records::compose_task_document(frontmatter, "\n\n", "# T\n"));
  records::StateJson state;
  state.id = "t1";
  state.status = "active";
  state.stage = stage;
  support::write_text(folder / "state.json", records::serialize_state_json(state));
  return folder;
}

TEST(ScopeWrite, AnAgentsAmendmentFromALaterStageNamesTheAgentAndTheStage) {
  support::TempFolder project;
  const auto folder = task_on(project, "implementation");
  const records::LoopBackActor agent = records::LoopBackAgent{"implementer", "session-7"};
  // Read back from disk rather than built by hand, so the comparison of stages below is between
  // two states that went through the same parsing.
  const auto before = task_store::read_state_json(folder);
  ASSERT_TRUE(before) << before.error();

  const auto amended =
      write_scope(folder, {.content = kScope, .change_summary = "narrower", .revision = 3, .total_phases = 2}, agent);
  ASSERT_TRUE(amended) << amended.error();
  EXPECT_EQ(*amended, std::optional<std::string>("implementation"));

  const auto state = task_store::read_state_json(folder);
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->total_phases, 2u);
  EXPECT_EQ(state->stages, before->stages) << "no stage status moves past the scope";
  ASSERT_EQ(state->events.size(), 2u);
  // The whole object is compared, so an extra or missing key fails too. Both events must carry the
  // state's updated_at, which means one write uses one time throughout.
  EXPECT_EQ(state->events[0], (nlohmann::json{{"type", "scope_amended_mid_stage"},
                                              {"actor", records::serialize_loop_back_actor(agent)},
                                              {"change_summary", "narrower"},
                                              {"revision", 3},
                                              {"stage_at_amendment", "implementation"},
                                              {"timestamp", state->updated_at}}));
  EXPECT_EQ(state->events[1], (nlohmann::json{{"type", "scope_update"},
                                              {"change_summary", "narrower"},
                                              {"revision", 3},
                                              {"timestamp", state->updated_at}}));
  EXPECT_EQ(records::parse_task_frontmatter(support::read_text(folder / "task.md"))->frontmatter.stage,
            "implementation");
}

TEST(ScopeWrite, OnItsOwnStageTheScopeIsInProgressAndNoAmendmentIsRecorded) {
  support::TempFolder project;
  const auto folder = task_on(project, "scope");
  const auto written =
      write_scope(folder, {.content = kScope, .change_summary = "first", .revision = 1}, records::LoopBackUser{});
  ASSERT_TRUE(written) << written.error();
  // Success with nothing amended is a result holding nullopt, which is distinct from an error; the
  // check above has already ruled the error out.
  EXPECT_EQ(*written, std::nullopt);

  const auto state = task_store::read_state_json(folder);
  ASSERT_TRUE(state) << state.error();
  // The task was written without stages, so the write itself has to create the map and its scope
  // entry; at() on the next line relies on both.
  ASSERT_TRUE(state->stages && state->stages->contains("scope"));
  EXPECT_EQ(state->stages->at("scope").status, records::StageStatus::in_progress);
  ASSERT_EQ(state->events.size(), 1u);
  EXPECT_EQ(state->events[0]["type"], "scope_update");
}

}  // namespace
}  // namespace korvane::stages
