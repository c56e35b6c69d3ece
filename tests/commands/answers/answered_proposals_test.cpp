// A proposal answered twice is answered once: the second submit gets the first
// answer and writes no second set of backlog items, also when the two race;
// an answer that failed or kept nothing is not remembered.
#include "commands/answers/answer_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "support/temp_folder.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Shared by all answers here, so that they differ only in request id and items.
const json kProvenance = {{"agent", "architect"}, {"originDescriptor", "task t-1"}};

class AnsweredProposalsTest : public ::testing::Test {
 protected:
  // The commands need a project to write to. A failed ASSERT in SetUp keeps the test body from
  // running without one.
  void SetUp() override { ASSERT_TRUE(state_->set_repo_path(project_.path())); }
  support::CommandAnswer answer(const std::string& request_id, const json& items) {
    // Goes through the command dispatcher with the arguments as JSON text, so the tests see the
    // same reply text that a caller of the command gets.
    return support::call_command(dispatch_answer_command, shell_, "mcp_respond_proposal",
                                 json{{"requestId", request_id}, {"provenance", kProvenance}, {"items", items}}.dump());
  }
  std::size_t backlog_files() const {
    const fs::path backlog = project_.path() / ".korvane/backlog";
    // The folder may not exist before the first item is written, and the directory iterator would
    // throw on a missing folder, so that case counts as zero.
    if (!fs::exists(backlog)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(backlog), fs::directory_iterator()));
  }

  // Members are built in this order, and the shell takes the state, so state_ has to be declared
  // before shell_. The folder is declared first and is therefore removed last.
  support::TempFolder project_;
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);
};

TEST_F(AnsweredProposalsTest, ASecondSubmitGetsTheFirstAnswerAndWritesNothing) {
  const json kept = json::array({{{"keep", true}, {"title", "Cache the listing"}}});
  auto first = answer("req-twice", kept);
  ASSERT_TRUE(first.ok) << first.json;
  ASSERT_EQ(first.value().size(), 1u);
  EXPECT_EQ(backlog_files(), 1u);
  auto second = answer("req-twice", kept);
  ASSERT_TRUE(second.ok) << second.json;
  // Compares the reply texts, so the second answer must repeat the first one exactly, including
  // whatever the first write put into it.
  EXPECT_EQ(second.json, first.json);
  EXPECT_EQ(backlog_files(), 1u);
  // Another proposal is its own answer.
  ASSERT_TRUE(answer("req-other", kept).ok);
  EXPECT_EQ(backlog_files(), 2u);
}

TEST_F(AnsweredProposalsTest, RacingSubmitsWriteOnce) {
  for (int round = 0; round < 20; ++round) {
    const std::string id = "req-race-" + std::to_string(round);
    const json kept = json::array({{{"keep", true}, {"title", "Race " + std::to_string(round)}}});
    // Sized before the threads start: each thread writes through a reference to its own element,
    // which a later resize would invalidate.
    std::vector<std::string> replies(4);
    std::vector<std::thread> submits;
    for (auto& reply : replies) submits.emplace_back([&] { reply = answer(id, kept).json; });
    // All submits must be joined before the replies are read and before id and kept, captured by
    // reference, go out of scope.
    for (auto& submit : submits) submit.join();
    for (const auto& reply : replies) EXPECT_EQ(reply, replies.front());
  }
  // Each round keeps one item under a new request id, so 20 rounds leave 20 files; if each of the
  // four submits wrote its own, there would be 80.
  EXPECT_EQ(backlog_files(), 20u);
}

TEST_F(AnsweredProposalsTest, FailedOrEmptyAnswersAreNotRemembered) {
  // All three answers use the same request id. The first keeps nothing and the second fails on a
  // blank title; had either been remembered, the last would get that old reply instead of its one
  // new item.
  auto dismissed = answer("req-retry", json::array({{{"keep", false}, {"title", "x"}}}));
  ASSERT_TRUE(dismissed.ok);
  EXPECT_EQ(dismissed.value(), json::array());
  auto refused = answer("req-retry", json::array({{{"keep", true}, {"title", "  "}}}));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value(), "Backlog item title cannot be empty");
  auto kept = answer("req-retry", json::array({{{"keep", true}, {"title", "Now"}}}));
  ASSERT_TRUE(kept.ok) << kept.json;
  EXPECT_EQ(kept.value().size(), 1u);
}

}  // namespace
}  // namespace korvane::commands
