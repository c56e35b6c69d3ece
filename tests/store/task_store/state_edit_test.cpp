// Writing an operation's changes onto state.json as other writers left it.
#include "store/task_store/state_edit.h"

#include <gtest/gtest.h>

#include "store/task_store/state_file.h"
#include "store/task_store/task_files.h"

namespace korvane::task_store {
namespace {

namespace fs = std::filesystem;
using records::StageStatus;
using testing::event;

// Each test starts with a stored task in the release stage. An edit is then opened, the file is
// changed behind its back, and the edit is written.
class StateEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_text(folder() / "state.json", codec::to_pretty_json(testing::state_value("task-a", "release")));
  }
  fs::path folder() const { return project_.path() / "task-a"; }
  // Reads the file anew on each call, so a check made through it sees what was really written and
  // not the edit held in memory.
  records::StateJson on_disk() const { return *read_state_json(folder()); }
  // Another writer (a tool, a front-end command) while the operation runs.
  void meanwhile(const std::function<void(records::StateJson&)>& change) const {
    // Goes through the locked update and not through the open edit. The edit's baseline is
    // therefore out of date afterwards, which is the situation these tests need.
    auto written = update_state_json(folder(), [&](records::StateJson& state) -> Result<void> {
      change(state);
      return {};
    });
    ASSERT_TRUE(written.has_value()) << written.error();
  }
  static std::vector<std::string> types(const records::StateJson& state) {
    std::vector<std::string> found;
    for (const auto& item : state.events) found.push_back(item.value("type", ""));
    return found;
  }
  testing::TempFolder project_;
};

TEST_F(StateEditTest, BothWritersChangesStayAndTheOperationWinsOnTheSameValue) {
  // An edit holds two copies: the baseline as it was read, and the state that the operation
  // changes. The difference between them is what gets written onto the file.
  StateEdit edit = *read_state_edit(folder());
  meanwhile([](records::StateJson& state) {
    state.events.push_back(event("agent_note"));
    state.size_points = 5;
    (*state.stages)["review"].status = StageStatus::approved;
    state.status = "paused";
  });
  edit.state.events.push_back(event("worktree_merged"));
  (*edit.state.stages)["release"].status = StageStatus::in_progress;
  edit.state.worktree_path = "/w";
  // Both writers change the status, "paused" there and "awaiting_merge" here. This is the one real
  // conflict in the test; the other changes touch separate values.
  edit.state.status = "awaiting_merge";
  ASSERT_TRUE(write_state_edit(folder(), edit).has_value());

  const records::StateJson written = on_disk();
  // The other writer's event is already in the file, so the edit's own event is appended after it.
  EXPECT_EQ(types(written), (std::vector<std::string>{"agent_note", "worktree_merged"}));
  EXPECT_EQ(written.size_points, 5u);
  EXPECT_EQ(written.stages->at("review").status, StageStatus::approved);
  EXPECT_EQ(written.stages->at("release").status, StageStatus::in_progress);
  EXPECT_EQ(written.worktree_path, "/w");
  EXPECT_EQ(written.status, "awaiting_merge");
  // A successful write brings both copies up to the file's content, including the other writer's
  // changes. The next write then compares against that.
  EXPECT_EQ(edit.state, written);
  EXPECT_EQ(edit.baseline, written);
}

TEST_F(StateEditTest, WritingTwiceFromOneEditAppendsEachEventOnce) {
  StateEdit edit = *read_state_edit(folder());
  edit.state.events.push_back(event("first"));
  ASSERT_TRUE(write_state_edit(folder(), edit).has_value());
  meanwhile([](records::StateJson& state) { state.events.push_back(event("other")); });
  // The first write moved "first" into the baseline, so just "second" is new now. Without that
  // step the second write would append "first" again.
  edit.state.events.push_back(event("second"));
  ASSERT_TRUE(write_state_edit(folder(), edit).has_value());
  EXPECT_EQ(types(on_disk()), (std::vector<std::string>{"first", "other", "second"}));
}

TEST_F(StateEditTest, ADroppedValueGoesAndAnUnchangedEditWritesNothing) {
  testing::write_text(folder() / "state.json",
                      codec::to_pretty_json(testing::state_value("task-a", "release", {{"worktreePath", "/w"}})));
  StateEdit edit = *read_state_edit(folder());
  // The baseline has the path and the state no longer does. That counts as a removal, not as a
  // value the edit knows nothing about, so it is taken out of the file.
  edit.state.worktree_path.reset();
  ASSERT_TRUE(write_state_edit(folder(), edit).has_value());
  EXPECT_FALSE(on_disk().worktree_path);

  meanwhile([](records::StateJson& state) { state.events.push_back(event("other")); });
  const std::string before = testing::read_text(folder() / "state.json");
  // The edit has no changes left and the final change answers false, so there is nothing to store.
  // The call still succeeds, and the edit takes over the event that the other writer added.
  ASSERT_TRUE(write_state_edit(folder(), edit, [](records::StateJson&) -> Result<bool> { return false; }));
  EXPECT_EQ(testing::read_text(folder() / "state.json"), before);
  EXPECT_EQ(types(edit.state), std::vector<std::string>{"other"});  // the edit now holds the file
}

TEST_F(StateEditTest, TheFinalChangeSeesOtherWritersAndItsRefusalWritesNothing) {
  StateEdit edit = *read_state_edit(folder());
  edit.state.events.push_back(event("mine"));
  // This happens after the edit was read, so the edit's own copy does not show it. The final
  // change below can refuse only because it is given the file's current values.
  meanwhile([](records::StateJson& state) { state.status = "completed"; });
  const std::string before = testing::read_text(folder() / "state.json");
  auto refused = write_state_edit(folder(), edit, [](records::StateJson& state) -> Result<bool> {
    if (state.status == "completed") return fail("Task is already completed");
    return true;
  });
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Task is already completed");
  EXPECT_EQ(testing::read_text(folder() / "state.json"), before);
  EXPECT_EQ(types(edit.state), std::vector<std::string>{"mine"});  // kept for another try
  // Had the baseline moved on despite the refusal, "mine" would look already written and a later
  // try would leave it out.
  EXPECT_TRUE(edit.baseline.events.empty());
}

TEST_F(StateEditTest, AnUnreadableFileIsReplacedAndAFailedWriteKeepsTheEdit) {
  StateEdit edit = *read_state_edit(folder());
  edit.state.events.push_back(event("mine"));
  // There is no readable state to merge with, so the edit's own full state replaces the file.
  testing::write_text(folder() / "state.json", "{ broken");
  ASSERT_TRUE(write_state_edit(folder(), edit).has_value());
  EXPECT_EQ(types(on_disk()), std::vector<std::string>{"mine"});

  edit.state.events.push_back(event("second"));
  fs::remove(folder() / "state.json");
  // A non-empty folder now stands where the file should go, which makes the write fail.
  testing::write_text(folder() / "state.json" / "blocker", "x");
  EXPECT_FALSE(write_state_edit(folder(), edit).has_value());
  EXPECT_EQ(types(edit.state), (std::vector<std::string>{"mine", "second"}));
  // The state still has both events and the baseline just the one that was stored. The difference
  // is "second", so a retry would add that event alone.
  EXPECT_EQ(types(edit.baseline), std::vector<std::string>{"mine"});
}

}  // namespace
}  // namespace korvane::task_store
