// The scope writer's read-modify-write of state.json holds the task files' lock
// from its read to its write: a builder's change made meanwhile on another
// thread is never lost, and every file still parses.
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "pipeline/stage_pipeline/stages/scope_write.h"
#include "records/front_matter/task_document.h"
#include "records/task_state/state_json.h"
#include "support/temp_folder.h"
#include "support/text_files.h"
#include "store/task_store/state_file.h"

namespace korvane::stages {
namespace {

// Runs two threads against one task folder, one rewriting the scope through write_scope and the
// other appending events through update_state_json, and reads state.json once both have joined. A
// successful call leaves one event of its caller's type, so the final counts show whether either
// thread wrote over a change the other had just made.
TEST(ScopeWriteConcurrency, ABuildersChangeMeanwhileIsNeverLost) {
  support::TempFolder project;
  const auto folder = project.path() / "t1";
  records::TaskFrontmatter frontmatter;
  frontmatter.id = "t1";
  frontmatter.status = "active";
  frontmatter.stage = "scope";
  support::write_text(folder / "task.md", records::compose_task_document(frontmatter, "\n\n", "# T\n"));
  records::StateJson state;
  state.id = "t1";
  state.status = "active";
  state.stage = "scope";
  support::write_text(folder / "state.json", records::serialize_state_json(state));

  constexpr int kRounds = 40;
  const std::string scope =
      "## What We're Building\nA login.\n\n## Expected Outcome\n- users sign in\n\n## Out of Scope\nSSO.\n";
  std::thread agent([&] {
    for (int i = 0; i < kRounds; ++i) {
      auto written =
          write_scope(folder, {.content = scope, .change_summary = "round", .revision = i}, records::LoopBackUser{});
      // A failing ASSERT here returns from the lambda only: this thread ends early, both joins
      // still complete, and the counts below come out short.
      ASSERT_TRUE(written) << written.error();
    }
  });
  std::thread builder([&] {
    for (int i = 0; i < kRounds; ++i) {
      // The note is appended to the state handed to the callback, so this thread holds no earlier
      // copy that it could write back over a scope update.
      auto noted = task_store::update_state_json(folder, [&](records::StateJson& task) -> Result<void> {
        task.events.push_back({{"type", "builder_note"}, {"n", i}});
        return {};
      });
      ASSERT_TRUE(noted) << noted.error();
    }
  });
  agent.join();
  builder.join();

  const auto final_state = task_store::read_state_json(folder);
  ASSERT_TRUE(final_state) << final_state.error();
  int updates = 0, notes = 0;
  for (const auto& event : final_state->events) {
    updates += event.value("type", "") == "scope_update";
    notes += event.value("type", "") == "builder_note";
  }
  // With 40 rounds on each side, a single lost write would leave 39 events of one type.
  EXPECT_EQ(updates, kRounds);
  EXPECT_EQ(notes, kRounds);
  EXPECT_TRUE(records::parse_task_frontmatter(support::read_text(folder / "task.md")));
}

}  // namespace
}  // namespace korvane::stages
