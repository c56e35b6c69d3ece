// Test set-up for terminal sessions with real programs: a task project with the
// application over it, sessions of `sh -c <script>` in real pseudo-terminals,
// registered and followed by their reader, and the events they send. The
// session timings are scaled down for the test and put back after it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "platform/pty_posix.h"
#include "agents/pty/posix_pty_input.h"
#include "agents/pty/posix_session_process.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/reader_tally.h"
#include "agents/pty/run_history.h"
#include "agents/pty/session_reader.h"
#include "agents/pty/session_timings.h"
#include "support/session_processes.h"
#include "support/task_project.h"
#include "support/test_services.h"

namespace korvane::pty::testing {

using namespace std::chrono_literals;

class LiveSessionTest : public support::TaskProjectTest {
 protected:
  void SetUp() override {
    support::TaskProjectTest::SetUp();
    set_session_timings(
        {.agent_stop_grace = 200ms, .timeout_stop_grace = 200ms, .watchdog_period = 20ms, .leader_exit_drain = 100ms});
  }
  void TearDown() override {
    for (const auto& session : spawned_) EXPECT_TRUE(nothing_left_of(*session)) << session->session_id();
    // Every reader, also of a session the manager refused or let go of, has reported
    // its end before the test's state goes: one left running would outlive the test.
    end_the_managers_sessions();
    EXPECT_TRUE(wait_for_session_readers(std::chrono::seconds(60)))
        << running_session_readers() << " session readers still running at the test's end";
    support::TaskProjectTest::TearDown();
  }

  struct Spawned {
    std::shared_ptr<PtySession> session;
    std::shared_ptr<platform::PosixPty> terminal;
  };

  // `script` under sh in a terminal (raw output: the bytes arrive as written),
  // with $DIR the project root; registered in the manager and followed by its reader.
  // A history given is the session's before its reader is made, as a spawn gives it.
  Spawned spawn(const std::string& script, std::string stage = "implementation", SessionLaunch launch = {},
                std::function<void(SessionReaderContext&)> adjust = {}, std::shared_ptr<RunHistory> history = {}) {
    auto terminal = platform::PosixPty::spawn(
        {.program = "sh", .args = {"-c", "stty -opost -echo; " + script}, .env_set = {{"DIR", root_.string()}}});
    EXPECT_TRUE(terminal) << terminal.error();
    if (!terminal) return {};
    std::shared_ptr<platform::PosixPty> shared = std::move(*terminal);
    launch.child_pid = static_cast<std::uint32_t>(shared->pid());
    launch.timings = session_timings();
    auto session = std::make_shared<PtySession>(
        "s-" + std::to_string(spawned_.size()) + "-" + std::to_string(shared->pid()), std::string(support::kTaskId),
        std::move(stage), posix_session_process(shared), posix_session_input(shared), std::move(launch), std::nullopt);
    if (history) session->set_run_history(std::move(history));
    EXPECT_TRUE(state_->pty_manager.lock()->insert_session_with_limit(session));
    auto context = reader_context_of(session, shared, app_);
    if (adjust) adjust(context);
    EXPECT_TRUE(start_session_reader(std::move(context)));
    spawned_.push_back(session);
    pids_.push_back(shared->pid());
    return {session, shared};
  }

  // The session waits of this test's state, which every session it spawns takes.
  SessionTimings session_timings() const { return state_->services()->session_timings; }
  void set_session_timings(const SessionTimings& timings) {
    support::change_services(*state_, [&](app_services::Services& services) { services.session_timings = timings; });
  }

  // The pty:exit payload of the session, once it has come.
  std::optional<nlohmann::json> exit_of(const std::string& session_id) {
    std::optional<nlohmann::json> found;
    support::eventually([&] {
      for (const auto& payload : emitted("pty:exit"))
        if (payload["sessionId"] == session_id) found = payload;
      return found.has_value();
    });
    return found;
  }

  // The bytes of every pty:output event of the session, in order.
  std::vector<std::string> chunks_of(const std::string& session_id) {
    std::vector<std::string> chunks;
    for (const auto& payload : emitted("pty:output"))
      if (payload["sessionId"] == session_id)
        chunks.push_back(decode_base64_strict(payload["data"].get<std::string>()).value());
    return chunks;
  }

  std::string output_of(const std::string& session_id) {
    std::string all;
    for (const auto& chunk : chunks_of(session_id)) all += chunk;
    return all;
  }

  bool in_manager(const std::string& session_id) {
    return state_->pty_manager.lock()->get_session(session_id).has_value();
  }

  // What a test leaves live ends now rather than when the fixture drops its state.
  void end_the_managers_sessions() {
    std::vector<std::shared_ptr<PtySession>> held;
    {
      auto manager = state_->pty_manager.lock();
      if (manager.poisoned()) return;
      for (const auto& [id, session] : manager->sessions()) held.push_back(session);
    }
    for (const auto& session : held) kill_session_now(*session);
  }

  // No process of the session's tree runs any more.
  bool nothing_left_of(const PtySession& session) {
    const pid_t leader = static_cast<pid_t>(session.launch().child_pid.value_or(0));
    return support::eventually([&] { return support::running_in_session(leader).empty(); });
  }

  std::vector<std::shared_ptr<PtySession>> spawned_;
  std::vector<pid_t> pids_;
};

}  // namespace korvane::pty::testing
