// The refusal of a change to another desktop's task: who it names, and that it
// follows the state writer's rule, reading the state file as it is on disk.
#include "store/task_store/foreign_task.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/task_store/task_files.h"

namespace korvane::task_store {
namespace {

namespace fs = std::filesystem;

// Writes state files into a temporary task folder and asks whether a given device may change that
// task. The device id is passed in explicitly, so the result does not depend on the machine
// running the tests. One test covers refusals and how the owner is named in them; the other covers
// the states that let the change through, including a missing or unreadable file.
class ForeignTaskRefusalTest : public ::testing::Test {
 protected:
  fs::path folder() const { return project_.path() / "task-a"; }
  testing::TempFolder project_;
};

TEST_F(ForeignTaskRefusalTest, NamesTheOwnerOrAnotherMachine) {
  const std::string prefix = "This task is currently active in another desktop: task-a is active on ";
  struct Case {
    std::string name;
    nlohmann::json owner_builder;  // null: left out
    std::string named_as;
  };
  // The display name is trimmed before use, and a name that is blank after trimming counts as no
  // name.
  const std::vector<Case> cases = {
      {"a named owner", {{"source", "github"}, {"displayName", " Ada Lovelace "}}, "Ada Lovelace's machine"},
      {"no owner record", nullptr, "another machine"},
      {"a blank name", {{"source", "github"}, {"displayName", "  "}}, "another machine"},
      // The full reader refuses this record; the device probe still sees the owner.
      {"an owner record of the wrong form", "Ada", "another machine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The owner id differs from the "dev-me" passed below, which is what makes the task foreign;
    // ownerBuilder only affects the wording.
    auto state = testing::state_value("task-a", "design", {{"ownerDeviceId", "dev-other"}});
    if (!c.owner_builder.is_null()) state["ownerBuilder"] = c.owner_builder;
    testing::write_text(folder() / "state.json", state.dump(2));
    auto refused = refuse_foreign_task_as(folder(), "task-a", "dev-me");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), prefix + c.named_as + " and is read-only here");
  }
}

TEST_F(ForeignTaskRefusalTest, PassesWhereTheStateWriterWouldWrite) {
  struct Case {
    std::string name;
    std::optional<std::string> state_text;  // none: no state.json
    // Without a local id there is nothing to compare the owner with, so the change passes even for
    // a task owned by dev-other.
    std::optional<std::string_view> local_id;
  };
  const auto with = [](nlohmann::json extra) { return testing::state_value("task-a", "design", extra).dump(); };
  const std::vector<Case> cases = {
      {"own task", with({{"ownerDeviceId", "dev-me"}}), "dev-me"},
      {"no owner", with({}), "dev-me"},
      {"no local device id", with({{"ownerDeviceId", "dev-other"}}), std::nullopt},
      {"another desktop's completed task", with({{"ownerDeviceId", "dev-other"}, {"status", "completed"}}), "dev-me"},
      {"unreadable state", std::string("{ not json"), "dev-me"},
      {"no state file", std::nullopt, "dev-me"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one folder, so it is emptied first. Otherwise the row without a state file
    // would read the one left by the row before it.
    fs::remove_all(folder());
    fs::create_directories(folder());
    if (c.state_text) testing::write_text(folder() / "state.json", *c.state_text);
    auto checked = refuse_foreign_task_as(folder(), "task-a", c.local_id);
    // error() is evaluated only when the check fails, so it is not called on a successful result.
    EXPECT_TRUE(checked) << checked.error();
  }
}

}  // namespace
}  // namespace korvane::task_store
