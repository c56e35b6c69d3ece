// Test set-up for the recovery of ended agent sessions: "agents" that are
// `sh -c <prompt>` in real pseudo-terminals, each with its reader and the real
// recovery, and a respawn that starts the same kind of agent again (with
// $REPLACED=1 and $RETRY=<retry count> in its environment), as the agent
// spawn does. Every spawn is noted; a test can make spawns fail.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/ids.h"
#include "live_session.h"
#include "agents/pty/session_recovery.h"

namespace korvane::pty::testing {

class RecoveryTest : public LiveSessionTest {
 protected:
  void SetUp() override {
    LiveSessionTest::SetUp();
    auto timings = session_timings();
    timings.retry_backoff_second = 10ms;
    set_session_timings(timings);
    respawn_ = [this](const StageSpawnParams& params, std::uint32_t retry_count) {
      return respawn(params, retry_count);
    };
  }

  void TearDown() override {
    // No reader may still be inside a recovery (which calls back into the
    // fixture) when the fixture goes.
    EXPECT_TRUE(support::eventually([&] { return recovering_ == 0; }));
    for (const auto& agent : agents()) EXPECT_TRUE(nothing_left_of(*agent)) << agent->session_id();
    LiveSessionTest::TearDown();
  }

  // A stage agent of the task on `stage`, running `script`.
  StageSpawnParams params(const std::string& script, std::uint32_t max_retries, std::string stage = "implementation",
                          std::string owner = std::string(support::kTaskId)) {
    StageSpawnParams params;
    params.cwd = root_;
    params.task_id = std::move(owner);
    params.stage = std::move(stage);
    params.prompt = script;
    params.max_retries = max_retries;
    return params;
  }

  // A first session (or one that says it is retry `retry_count`), registered. Its script
  // runs only once it is registered: an agent that ended before would be registered after
  // its reader had taken it out, and stay in the manager for good.
  std::shared_ptr<PtySession> start(const StageSpawnParams& params, bool resumed, std::uint32_t retry_count = 0) {
    const std::string gate = "registered-" + std::to_string(++started_);
    StageSpawnParams gated = params;
    gated.prompt = "while [ ! -e \"$DIR/" + gate + "\" ]; do sleep 0.01; done; " + params.prompt;
    auto started = spawn_agent(gated, retry_count, resumed, false);
    EXPECT_TRUE(started) << started.error();
    if (!started) return nullptr;
    EXPECT_TRUE(state_->pty_manager.lock()->insert_session_with_limit(*started));
    std::ofstream(root_ / gate).flush();
    return *started;
  }

  struct Respawned {
    std::string stage;
    std::uint32_t retry_count;
  };
  std::vector<Respawned> respawned() {
    std::lock_guard held(mutex_);
    return respawned_;
  }
  std::vector<std::shared_ptr<PtySession>> agents() {
    std::lock_guard held(mutex_);
    return agents_;
  }
  // The agent announced as taking `ended`'s place, once it has come.
  std::shared_ptr<PtySession> replacement_of(const PtySession& ended) {
    std::shared_ptr<PtySession> found;
    support::eventually([&] {
      for (const auto& payload : emitted("pty:retrying"))
        if (payload["previousSessionId"] == ended.session_id())
          for (const auto& agent : agents())
            if (agent->session_id() == payload["sessionId"]) found = agent;
      return found != nullptr;
    });
    return found;
  }

  // The pty:retrying payloads that announce a replacement of `ended`.
  std::vector<nlohmann::json> retrying_from(const PtySession& ended) {
    std::vector<nlohmann::json> found;
    for (const auto& payload : emitted("pty:retrying"))
      if (payload["previousSessionId"] == ended.session_id()) found.push_back(payload);
    return found;
  }

  // How many pty:exit events the session sent.
  std::size_t exits_of(const PtySession& session) {
    std::size_t count = 0;
    for (const auto& payload : emitted("pty:exit")) count += payload["sessionId"] == session.session_id();
    return count;
  }

  // Every chain has ended: nothing in the manager, no recovery running.
  bool settled() {
    return support::eventually([&] { return recovering_ == 0 && state_->pty_manager.lock()->sessions().empty(); });
  }

  // How many of the next respawns fail, as an agent CLI that cannot start.
  std::atomic<int> failing_spawns_{0};
  // Called inside each respawn, before the agent starts.
  std::function<void()> on_respawn_;
  // Respawns answer only once their agent has ended again: the replacement is
  // over before it is registered.
  std::atomic<bool> end_before_registration_{false};

 private:
  Result<std::shared_ptr<PtySession>> respawn(const StageSpawnParams& params, std::uint32_t retry_count) {
    {
      std::lock_guard held(mutex_);
      respawned_.push_back({params.stage, retry_count});
    }
    if (on_respawn_) on_respawn_();
    if (failing_spawns_ > 0) {
      --failing_spawns_;
      return fail("Failed to spawn claude process: No such file or directory");
    }
    auto spawned = spawn_agent(params, retry_count, false, true);
    if (spawned && end_before_registration_) {
      EXPECT_TRUE(support::eventually([&] { return (*spawned)->state() == SessionState::stopped; }));
    }
    return spawned;
  }

  Result<std::shared_ptr<PtySession>> spawn_agent(const StageSpawnParams& params, std::uint32_t retry_count,
                                                  bool resumed, bool replaced) {
    std::vector<std::pair<std::string, std::string>> env{{"DIR", root_.string()},
                                                         {"RETRY", std::to_string(retry_count)}};
    if (replaced) env.emplace_back("REPLACED", "1");
    auto terminal = platform::PosixPty::spawn(
        {.program = "sh", .args = {"-c", "stty -opost -echo; " + params.prompt}, .env_set = std::move(env)});
    if (!terminal) return fail(terminal.error());
    std::shared_ptr<platform::PosixPty> shared = std::move(*terminal);
    auto session = std::make_shared<PtySession>(new_ulid_lower(), params.task_id, params.stage,
                                                posix_session_process(shared), posix_session_input(shared),
                                                SessionLaunch{.child_pid = static_cast<std::uint32_t>(shared->pid()),
                                                              .retry_count = retry_count,
                                                              .timings = session_timings()},
                                                std::nullopt);
    auto context = reader_context_of(session, shared, app_);
    context.scan_for_phantom_resume = resumed;
    auto recover = make_session_recovery(app_, recovery_inputs_of(*session, params, resumed), respawn_);
    context.recover = [this, recover](const EndedSession& ended) {
      ++recovering_;
      const bool replaced_it = recover(ended);
      --recovering_;
      return replaced_it;
    };
    {
      std::lock_guard held(mutex_);
      agents_.push_back(session);
    }
    KORVANE_TRY(start_session_reader(std::move(context)));
    return session;
  }

  Respawn respawn_;
  int started_ = 0;
  std::atomic<int> recovering_{0};
  std::mutex mutex_;
  std::vector<Respawned> respawned_;
  std::vector<std::shared_ptr<PtySession>> agents_;
};

}  // namespace korvane::pty::testing
