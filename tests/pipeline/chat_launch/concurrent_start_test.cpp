// Two starts of one chat or build at once: the second waits for the first and
// answers its live session instead of starting a second agent on the same
// conversation. A later start after the session ended starts a fresh one. A
// chat or build another window runs is not started here beside it.
#include <barrier>
#include <filesystem>
#include <thread>

#include "pipeline/chat_launch/agent_start_gate.h"
#include "pipeline/chat_launch/chat_launch.h"
#include "launch_fixture.h"
#include "agents/pty/session_lookup.h"
#include "support/other_window.h"
#include "support/session_processes.h"

namespace korvane::chat_launch {
namespace {

namespace fs = std::filesystem;
using testing::AgentStartTest;

struct Starter {
  std::string stage;
  std::function<Result<std::string>(const platform::AppHandlePtr&, state::AppState&, std::string_view)> start;
};

std::vector<Starter> starters() {
  return {
      {"chat",
       [](const platform::AppHandlePtr& app, state::AppState& state, std::string_view id) -> Result<std::string> {
         auto started = KORVANE_TRY(launch_chat_session(app, state, id, std::nullopt));
         return started.session_id;
       }},
      {"build",
       [](const platform::AppHandlePtr& app, state::AppState& state, std::string_view id) -> Result<std::string> {
         auto started = KORVANE_TRY(launch_build_session(app, state, id, std::nullopt));
         return started.session_id;
       }},
  };
}

class ConcurrentStart : public AgentStartTest {
 protected:
  void SetUp() override {
    AgentStartTest::SetUp();
    make_repository();
    steps(nlohmann::json::array({{{"waitForever", true}}}));
  }
  std::size_t live_sessions_of(const std::string& owner) {
    auto manager = state_->pty_manager.lock();
    return pty::live_task_sessions(*manager, owner).size();
  }
};

TEST_F(ConcurrentStart, TwoStartsOfOneOwnerShareOneSession) {
  constexpr int kRounds = 5;
  for (const auto& starter : starters()) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string owner = starter.stage + "-" + std::to_string(round);
      std::barrier ready(2);
      Result<std::string> answers[2];
      std::thread threads[2];
      for (int i = 0; i < 2; ++i) {
        threads[i] = std::thread([&, i] {
          ready.arrive_and_wait();
          answers[i] = starter.start(app_, *state_, owner);
        });
      }
      for (auto& thread : threads) thread.join();
      ASSERT_TRUE(answers[0]) << starter.stage << ": " << answers[0].error();
      ASSERT_TRUE(answers[1]) << starter.stage << ": " << answers[1].error();
      EXPECT_EQ(*answers[0], *answers[1]) << owner;
      EXPECT_EQ(live_sessions_of(owner), 1u) << owner;
      EXPECT_EQ(emitted("korvane:" + starter.stage + "-started").size(), static_cast<std::size_t>(2 * round + 1));

      // Over: the next start is a fresh session.
      auto session = registered(*answers[0]);
      ASSERT_TRUE(session);
      pty::stop_session(*session);
      auto again = starter.start(app_, *state_, owner);
      ASSERT_TRUE(again) << again.error();
      EXPECT_NE(*again, *answers[0]);
      pty::stop_session(*registered(*again));
    }
  }
}

// Another korvane window on the repository is another process, whose manager
// holds its own agents: while it runs a chat's or build's agent, a start here
// is refused and starts nothing; once that window has ended, the start goes
// through, and a window started then finds the agent running here.
TEST_F(ConcurrentStart, AChatOrBuildRunningInAnotherWindowIsNotStartedHereBesideIt) {
  const fs::path root = *state_->current_repo_path();
  const auto other_window = [&](const std::string& owner, const std::string& stage, const fs::path& claimed) {
    return support::start_other_window(chat_or_build_claim_key(root, owner, stage), claimed);
  };
  for (const auto& starter : starters()) {
    SCOPED_TRACE(starter.stage);
    const std::string owner = starter.stage + "-elsewhere";
    const fs::path claimed = root_ / (owner + ".claimed");
    auto window = other_window(owner, starter.stage, claimed);
    ASSERT_GT(window.pid, 0);
    ASSERT_TRUE(support::eventually([&] { return fs::exists(claimed); }));

    auto refused = starter.start(app_, *state_, owner);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), std::string(starter.stage == "build" ? "Build " : "Chat ") + owner +
                                   " has its agent running in another korvane window on this machine");
    EXPECT_EQ(live_sessions_of(owner), 0u);

    EXPECT_EQ(support::end_other_window(window), 0);
    auto started = starter.start(app_, *state_, owner);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(live_sessions_of(owner), 1u);
    auto late = other_window(owner, starter.stage, root_ / (owner + ".late"));
    ASSERT_GT(late.pid, 0);
    EXPECT_EQ(support::end_other_window(late), 1) << "another window could start an agent beside this one";
    pty::stop_session(*registered(*started));
  }
}

}  // namespace
}  // namespace korvane::chat_launch
