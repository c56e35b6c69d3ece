// A quit over live agents, then the app started again on the same project: what a
// stage agent and a chat agent showed while they ran is replayed by the new start.
// The agents are real programs in real pseudo-terminals that act at the quit's stop
// as the agent CLI does: they leave their full screen and print how to resume.
#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "agents/pty/posix_pty_input.h"
#include "agents/pty/posix_session_process.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/reader_tally.h"
#include "agents/pty/run_history.h"
#include "agents/pty/run_history_file.h"
#include "agents/pty/session_reader.h"
#include "app/exit_handling.h"
#include "pipeline/backlog_grooming/grooming_queue.h"
#include "base/base64.h"
#include "commands/tasks/sessions/terminal_replay.h"
#include "platform/pty_posix.h"
#include "support/session_processes.h"
#include "support/task_project.h"

namespace korvane::app {
namespace {

using namespace std::chrono_literals;

// Draws its conversation in the alternate buffer and waits; the stop's SIGTERM makes it
// leave that buffer and print its parting lines, as the agent CLI does.
std::string agent_script(const std::string& turns) {
  return "stty -opost -echo; "
         "trap 'printf \"\\033[?1049l\\r\\nResume this session with:\\r\\nclaude --resume x\\r\\n\"; exit 0' "
         "TERM; printf '\\033[?1049h\\033[2J\\033[H" +
         turns + "'; while :; do sleep 0.05; done";
}

class LiveOutputAtQuit : public support::TaskProjectTest {
 protected:
  void TearDown() override {
    // A test that failed before its quit leaves its agents to end here.
    std::vector<std::shared_ptr<pty::PtySession>> left;
    for (const auto& [id, session] : state_->pty_manager.lock()->sessions()) left.push_back(session);
    for (const auto& session : left) pty::kill_session_now(*session);
    EXPECT_TRUE(pty::wait_for_session_readers(60s)) << "a session reader outlived the quit";
    support::TaskProjectTest::TearDown();
  }

  // A live agent of `owner` under `stage`, with its history and reader as a spawn gives them.
  std::shared_ptr<pty::PtySession> spawn_agent(const std::string& id, const std::string& owner,
                                               const std::string& stage, const std::string& turns) {
    auto terminal = platform::PosixPty::spawn({.program = "sh", .args = {"-c", agent_script(turns)}});
    EXPECT_TRUE(terminal) << terminal.error();
    if (!terminal) return nullptr;
    std::shared_ptr<platform::PosixPty> shared = std::move(*terminal);
    pty::SessionLaunch launch;
    launch.child_pid = static_cast<std::uint32_t>(shared->pid());
    launch.timings = state_->services()->session_timings;
    auto session = std::make_shared<pty::PtySession>(id, owner, stage, pty::posix_session_process(shared),
                                                     pty::posix_session_input(shared), std::move(launch), std::nullopt);
    session->set_run_history(std::make_shared<pty::RunHistory>());
    EXPECT_TRUE(state_->pty_manager.lock()->insert_session_with_limit(session));
    EXPECT_TRUE(pty::start_session_reader(pty::reader_context_of(session, shared, app_)));
    return session;
  }

  // What the new start's pane of the session gets.
  std::string replayed(state::AppState& state, const std::string& id) {
    auto answer = commands::tasks::replay_agent_terminal(state, id);
    EXPECT_TRUE(answer) << (answer ? "" : answer.error());
    return answer ? decode_base64_strict(*answer).value_or("not base64") : "";
  }
};

TEST_F(LiveOutputAtQuit, AStageAgentsAndAChatsLastScreenComeBackAfterTheRestart) {
  const std::vector<std::pair<std::string, std::string>> agents = {
      {"release-agent", "release"},
      {"chat-agent", "chat"},
  };
  const std::string turns = "you: first question\\r\\nagent: first answer\\r\\nyou: second\\r\\nagent: second answer";
  std::vector<std::shared_ptr<pty::PtySession>> sessions;
  for (const auto& [id, stage] : agents) {
    auto owner = stage == "chat" ? std::string("chat-of-the-test") : std::string(support::kTaskId);
    sessions.push_back(spawn_agent(id, owner, stage, turns));
    ASSERT_TRUE(sessions.back());
  }
  // The quit comes while both still run, once each has drawn its screen.
  for (const auto& session : sessions)
    ASSERT_TRUE(support::eventually([&] {
      return session->run_history()->contents().find("agent: second answer") != std::string::npos;
    })) << session->session_id();

  // The quit kills what is left of the agents right after the analytics' end: here that end waits
  // until both have answered the stop with their parting lines, as a CLI quick enough does.
  ExitServices services = default_exit_services();
  services.track_session_end = [&](std::shared_ptr<telemetry::TelemetryClient>) {
    for (const auto& session : sessions)
      EXPECT_TRUE(support::eventually([&] {
        return session->run_history()->contents().find("Resume this session with:") != std::string::npos;
      })) << session->session_id()
          << " never answered the stop";
  };
  run_exit_steps(*state_, services);
  backlog_grooming::reopen_grooming_after_exit();

  // The next start: a state of its own on the same project, which never ran these sessions.
  auto next_start = state::AppState::create();
  ASSERT_TRUE(next_start->set_repo_path(root_));
  for (const auto& [id, stage] : agents) {
    const std::string screen = replayed(*next_start, id);
    EXPECT_NE(screen.find("you: first question"), std::string::npos) << stage << ": " << screen;
    EXPECT_NE(screen.find("agent: second answer"), std::string::npos) << stage << ": " << screen;
    // Its parting lines stay, written over its last screen rather than over an empty one.
    EXPECT_NE(screen.find("Resume this session with:"), std::string::npos) << stage;
    EXPECT_EQ(screen.find("\x1b[?1049l"), std::string::npos) << stage << " would replay onto an empty screen";
  }
}

}  // namespace
}  // namespace korvane::app
