// get_morning_briefing as the front end calls it: through the whole command
// table, refused only without an open project or with an ill-typed argument.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/rfc3339_instant.h"
#include "base/time_text.h"
#include "commands/table/command_table.h"
#include "knowledge/morning_briefing/briefing_fixture.h"
#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"

namespace korvane::commands {
namespace {

using nlohmann::json;
using std::chrono::hours;

class MorningBriefingCommandTest : public morning_briefing::testing::BriefingRepoTest {
 protected:
  // The shell's workers finish before the base fixture takes down its part, so no command is still
  // running at that point.
  void TearDown() override {
    shell_->wait_for_workers();
    BriefingRepoTest::TearDown();
  }
  support::CommandAnswer call(const json& args) {
    auto answer = support::call_command(dispatch_any_command, shell_, "get_morning_briefing", args.dump());
    // An unknown command name would show here as unhandled; a refusal is handled and comes back
    // with ok false.
    EXPECT_TRUE(answer.handled);
    return answer;
  }

  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  // Built from state_, so it has to stay declared after it: members are initialised in the order
  // of their declaration.
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);
};

TEST_F(MorningBriefingCommandTest, AnswersTheBriefingOfTheOpenProjectAndRefusesWithoutOne) {
  write_task("impl", "T-impl", "active", "review");
  const std::string hash = commit_at(hours(1), {"web/yarn.lock"}, "Pin");
  const json since = {{"sinceTimestamp", rfc3339_z(std::chrono::system_clock::now() - hours(2))}};

  // Asked before set_repo_path, with a well-formed argument, so the missing project is the one
  // reason to refuse.
  auto refused = call(since);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value(), "No repository path set. Open a repository first.");

  ASSERT_TRUE(state_->set_repo_path(repo_));
  auto typed = call({{"sinceTimestamp", 5}});
  EXPECT_FALSE(typed.ok);
  EXPECT_EQ(typed.value(),
            "invalid args `sinceTimestamp` for command `get_morning_briefing`: invalid type: integer `5`, expected a "
            "string");

  auto answer = call(since);
  ASSERT_TRUE(answer.ok) << answer.json;
  const json reply = answer.value();
  ASSERT_TRUE(reply.is_object()) << answer.json;
  // Compared as text because nlohmann::json sorts object keys when it parses: the raw reply alone
  // shows the key order.
  EXPECT_TRUE(answer.json.starts_with(R"({"findings":[{"id":"active-task-T-impl","category":"active-task",)"
                                      R"("summary":"Task \"T-impl\" is in review stage","detail":null,)"
                                      R"("target":{"type":"task","id":"T-impl","path":null}},)"))
      << answer.json;
  std::vector<std::string> ids;
  for (const auto& item : reply["findings"]) ids.push_back(item["id"].get<std::string>());
  // The one commit of web/yarn.lock gives three of the four findings: the changed file's id
  // carries the whole path with its slash turned into a dash, the lock file's id the last segment
  // alone, and the commit's id the abbreviated hash.
  EXPECT_EQ(ids, (std::vector<std::string>{"active-task-T-impl", "modified-file-web-yarn.lock",
                                           "dependency-change-yarn.lock", "git-activity-" + hash}));
  EXPECT_EQ(reply["findings"][3]["target"], nullptr);
  const std::string generated = reply["generatedAt"].get<std::string>();
  EXPECT_TRUE(generated.ends_with("+00:00") && parse_rfc3339(generated)) << generated;
}

}  // namespace
}  // namespace korvane::commands
