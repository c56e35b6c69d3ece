// The completion gate, its size estimate and task ids.
#include "pipeline/stage_pipeline/task_list/task_completion.h"

#include <gtest/gtest.h>

#include <set>

#include "pipeline/stage_pipeline/task_list/new_task_id.h"
#include "records/task_id/task_id.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_files.h"

namespace korvane::stage_pipeline {
namespace {

using testing::event;
using J = nlohmann::json;

// Covers when a task may be completed, the size recorded with it, and the form of new task ids.
// The gate is tried on states in memory and then through mark_task_completed on a folder, where
// the file's present content decides rather than the caller's earlier read. This helper builds the
// active states that the completion and size tests start from.
records::StateJson state_with(const std::string& stage, std::vector<J> events, std::uint32_t phases = 0) {
  records::StateJson state;
  state.id = "task-a";
  state.status = "active";
  state.stage = stage;
  state.total_phases = phases;
  state.events = std::move(events);
  return state;
}

TEST(MarkTaskCompleted, TheNewestMergeEventDecides) {
  struct Case {
    const char* name;
    std::vector<J> events;
    bool allowed;
  };
  // Only the newest merge event counts, and events of other kinds are passed over. In the conflict
  // case the trailing note is ignored and the conflict before it blocks, although an earlier merge
  // succeeded. With no merge event at all, completion is allowed.
  const std::vector<Case> cases = {
      {"no merge event", {event("stage_agent_started")}, true},
      {"merged", {event("worktree_merge_failed"), event("worktree_merged")}, true},
      {"pull request merged", {event("pull_request_opened"), event("pull_request_merged")}, true},
      {"pull request only opened", {event("pull_request_opened")}, false},
      {"merge conflict after a merge",
       {event("worktree_merged"), event("worktree_merge_conflict"), event("note")},
       false},
      {"merge failed", {event("worktree_merge_failed")}, false},
  };
  for (const auto& c : cases) {
    auto state = state_with("release", c.events);
    auto done = complete_in_memory(state);
    if (c.allowed) {
      EXPECT_TRUE(done) << c.name << ": " << done.error();
      EXPECT_EQ(state.status, "completed") << c.name;
    } else {
      ASSERT_FALSE(done) << c.name;
      EXPECT_TRUE(done.error().starts_with("ERR_RELEASE_BLOCKED: the most recent merge attempt")) << done.error();
      EXPECT_EQ(state.status, "active") << c.name;
      // A refusal must leave the state as it was, so no completion event may be added before the
      // gate has decided.
      EXPECT_EQ(state.events.size(), c.events.size()) << c.name;
    }
  }
}

TEST(MarkTaskCompleted, RefusesCompletedTasksAndOtherStages) {
  auto completed = state_with("scope", {});
  // This task is also on the wrong stage, so the message shows that the completed check comes
  // before the stage check.
  completed.status = "completed";
  EXPECT_EQ(complete_in_memory(completed).error(), "Task is already completed");
  auto early = state_with("review", {});
  EXPECT_EQ(complete_in_memory(early).error(), "Cannot complete task: task is in 'review' stage, expected 'release'");
}

TEST(MarkTaskCompleted, RecordsTheCompletionAndWritesIt) {
  testing::TempFolder project;
  const auto folder = project.path() / "task-a";
  std::filesystem::create_directories(folder);
  // No state.json has been written at this point; the edit is made from a state in memory and the
  // call creates the file.
  task_store::StateEdit state = task_store::edit_of(state_with("release", {}));
  ASSERT_TRUE(mark_task_completed(folder, state));
  auto stored = task_store::read_state_json(folder);
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->status, "completed");
  // The completion time, the update time and the event's timestamp are one and the same value.
  EXPECT_EQ(stored->completed_at, stored->updated_at);
  const auto& last = stored->events.back();
  EXPECT_EQ(last["type"], "task_completed");
  EXPECT_TRUE(last["actor"].is_null());
  EXPECT_EQ(last["timestamp"], *stored->completed_at);
  EXPECT_EQ(stored->size_bucket, "XS");
  EXPECT_EQ(stored->size_points, 1u);
}

TEST(MarkTaskCompleted, JudgesTheStateOnDiskAtTheTimeOfWriting) {
  testing::TempFolder project;
  const auto folder = project.path() / "task-a";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(task_store::write_state_json(folder, state_with("release", {})));
  // Read while completion would still be allowed. The conflict added below is missing from this
  // edit, so a gate that judged the edit alone would let the task through.
  task_store::StateEdit edit = *task_store::read_state_edit(folder);
  // A merge attempt recorded by another writer after the read blocks completion.
  ASSERT_TRUE(task_store::update_state_json(folder, [](records::StateJson& state) -> Result<void> {
    state.events.push_back(event("worktree_merge_conflict"));
    return {};
  }));
  auto refused = mark_task_completed(folder, edit);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with(error_prefix::kReleaseBlocked)) << refused.error();
  EXPECT_EQ(task_store::read_state_json(folder)->status, "active");
}

TEST(TaskSize, ScoresPhasesEventsAgentsAndDuration) {
  std::vector<J> events;
  events.push_back(event("stage_agent_started", {{"stage", "architecture"}, {"timestamp", "2026-01-01T00:00:00Z"}}));
  for (int i = 0; i < 18; ++i) events.push_back(event("note"));
  events.push_back(event("stage_work_complete", {{"stage", "review"}, {"timestamp", "2026-01-01T10:00:00+00:00"}}));
  // This makes 20 events, 1 + 18 + 1, and 3 phases. The two stage times are ten hours apart, with
  // Z and +00:00 both meaning UTC. The score of 4 falls in bucket M, whose points are 3: points
  // follow the bucket, not the raw score.
  auto state = state_with("release", events, 3);
  auto size = task_size(state, state.events.size());  // 3 + 0 + 1 + 0
  EXPECT_EQ(size.bucket, "M");
  EXPECT_EQ(size.points, 3u);

  auto small = state_with("release", {event("a"), event("b"), event("c"), event("d"), event("e")});
  EXPECT_EQ(task_size(small, 5).bucket, "XS");

  struct Case {
    std::uint32_t phases;
    std::size_t events;
    const char* bucket;
    std::uint32_t points;
  };
  for (const auto& c : {Case{3, 14, "S", 2}, Case{5, 39, "L", 5}, Case{6, 99, "XL", 8}, Case{1, 13, "XS", 1}}) {
    auto plain = state_with("release", {}, c.phases);
    // The event count is an argument of its own, so the state can stay without events while counts
    // such as 99 are tried.
    auto got = task_size(plain, c.events);
    EXPECT_EQ(got.bucket, c.bucket) << c.phases << "/" << c.events;
    EXPECT_EQ(got.points, c.points);
  }
}

TEST(NewTaskId, TwelveUlidCharactersAfterTheSlug) {
  // The id keeps the first eight characters of the ULID, 01arz3nd, and its last four, 5fav, which
  // gives the twelve.
  EXPECT_EQ(task_id_from_ulid("fix-login", "01arz3ndektsv4rrffq69g5fav"), "task-fix-login-01arz3nd5fav");
  std::set<std::string> ids;
  for (int i = 0; i < 50; ++i) {
    const std::string id = new_task_id("fix-login");
    EXPECT_TRUE(validate_task_id(id)) << id;
    EXPECT_EQ(id.size(), std::string("task-fix-login-").size() + 12);
    ids.insert(id);
  }
  // A ULID begins with its time, so ids made in quick succession mostly share the first eight
  // characters and differ in the last four. A repeat is therefore possible, and the test asks for
  // more than 40 distinct ids rather than 50.
  EXPECT_GT(ids.size(), 40u);
}

}  // namespace
}  // namespace korvane::stage_pipeline
