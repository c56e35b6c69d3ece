// The set-up and extraction commands as the front end calls them, through the
// whole command table: each answers its run's own form (a session id, the
// design run's {"sessionId"}, a status record), and without an open project
// the open project's error.
#include <nlohmann/json.hpp>

#include "commands/table/command_table.h"
#include "setup_fixture.h"
#include "support/command_call.h"

namespace korvane::project_setup::testing {
namespace {

class SetupCommandsTest : public SetupTest {
 protected:
  void TearDown() override {
    shell_->wait_for_workers();
    SetupTest::TearDown();
  }
  support::CommandAnswer call(const std::string& name) {
    auto answer = support::call_command(commands::dispatch_any_command, app_, name);
    EXPECT_TRUE(answer.handled) << name;
    return answer;
  }
};

TEST_F(SetupCommandsTest, EachCommandDoesItsRunsWorkAndAnswersInItsOwnForm) {
  serve_real_tools();
  script_working_extractors();
  // Nothing has run yet: every status reads "not_started" and nothing else.
  for (const char* status :
       {"get_profile_extraction_status", "get_ops_rules_extraction_status", "get_extraction_status"}) {
    auto answer = call(status);
    ASSERT_TRUE(answer.ok) << status << ": " << answer.json;
    EXPECT_EQ(answer.json, R"({"status":"not_started"})") << status;
  }

  auto setup = call("start_project_setup");
  ASSERT_TRUE(setup.ok) << setup.json;
  ASSERT_TRUE(setup.value().is_string()) << setup.json;
  EXPECT_TRUE(support::eventually([&] { return all_settled(); }));
  const json profile = call("get_profile_extraction_status").value();
  EXPECT_EQ(profile["status"], "completed") << profile.dump();
  EXPECT_EQ(profile["sessionId"], setup.value());
  EXPECT_EQ(call("get_extraction_status").value()["status"], "completed");
  EXPECT_EQ(call("get_ops_rules_extraction_status").value()["status"], "completed");

  // The settings' re-runs.
  auto design = call("start_design_extraction");
  ASSERT_TRUE(design.ok) << design.json;
  ASSERT_TRUE(design.value().is_object());
  EXPECT_EQ(design.value().size(), 1u) << design.json;
  EXPECT_TRUE(design.value()["sessionId"].is_string()) << design.json;
  for (const char* start : {"start_profile_extraction", "start_ops_rules_extraction"}) {
    auto answer = call(start);
    ASSERT_TRUE(answer.ok) << start << ": " << answer.json;
    EXPECT_TRUE(answer.value().is_string()) << start << ": " << answer.json;
  }
  EXPECT_TRUE(support::eventually([&] { return all_settled(); }));

  ASSERT_TRUE(state_->clear_repo_path());
  for (const char* name : {"start_project_setup", "get_extraction_status", "start_design_extraction"}) {
    auto refused = call(name);
    EXPECT_FALSE(refused.ok) << name;
    EXPECT_EQ(refused.value(), "No repository path set. Open a repository first.") << name;
  }
}

}  // namespace
}  // namespace korvane::project_setup::testing
