// The session commands' test set-up: the stage commands' task fixture (a task
// on disk, a headless shell, recording launcher and analytics), chat and build
// starts recorded too, and run terminals in plain /bin/sh shells.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "commands/tasks/sessions/session_commands.h"
#include "pipeline/stage_pipeline/stages/stage_fixture.h"
#include "platform/process.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/reader_tally.h"
#include "agents/pty/session_lookup.h"
#include "support/session_processes.h"
#include "support/test_services.h"

namespace korvane::sessions::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using stages::testing::read_text;
using stages::testing::write_text;
inline const std::string kTaskId(stages::testing::kTaskId);

// The shells' starts and ends wait with the suite's usual safety net.
using support::eventually;

class SessionLauncher : public stages::testing::RecordingLauncher {
 public:
  Result<agent_sessions::ChatStartResult> spawn_chat_session(const platform::AppHandlePtr&, state::AppState&,
                                                             std::string_view chat_id,
                                                             std::optional<std::string> resume) override {
    std::lock_guard held(mutex);
    chats.emplace_back(std::string(chat_id), resume);
    if (next_error) return fail(*next_error);
    return agent_sessions::ChatStartResult{"chat-session", std::string(chat_id)};
  }
  Result<agent_sessions::BuildStartResult> start_build_agent_session(const platform::AppHandlePtr&, state::AppState&,
                                                                     std::string_view build_id,
                                                                     std::optional<std::string> resume) override {
    std::lock_guard held(mutex);
    builds.emplace_back(std::string(build_id), resume);
    return agent_sessions::BuildStartResult{"build-session", std::string(build_id)};
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> chats;
  std::vector<std::pair<std::string, std::optional<std::string>>> builds;
};

class SessionCommandTest : public stages::testing::StageTaskTest {
 protected:
  void SetUp() override {
    // A plain shell without start-up files keeps the tests quick and repeatable.
    ::setenv("SHELL", "/bin/sh", 1);
    StageTaskTest::SetUp();
    session_launcher_ = std::make_shared<SessionLauncher>();
    support::use_launcher(*state_, session_launcher_);
    write_task(base_state("implementation"));
  }

  // The run terminals a test started end with it, as at the quit, and their
  // readers with them: nothing of theirs, their session cgroups included, is
  // left on the machine.
  void TearDown() override {
    std::vector<std::shared_ptr<pty::PtySession>> sessions;
    {
      auto manager = state_->pty_manager.lock();
      for (const auto& [id, session] : manager->sessions()) sessions.push_back(session);
    }
    for (auto& session : sessions) (void)pty::kill_session_tree(*session, 10s);
    (void)pty::wait_for_session_readers(10s);
    StageTaskTest::TearDown();
  }

  // A further task folder; analytics are throttled per task id for the whole
  // process, so tests that count them use an id of their own.
  std::string add_task(std::string id, std::optional<fs::path> worktree = std::nullopt) {
    auto state = base_state("implementation");
    state.id = id;
    if (worktree) state.worktree_path = worktree->string();
    write_text(root_ / ".korvane" / "tasks" / id / "state.json", records::serialize_state_json(state));
    return id;
  }

  // The task's own worktree, <root>/.korvane-worktrees/<id> on feature/<id>, in a
  // repository made at the project root when the first one is asked for.
  fs::path make_task_worktree(const std::string& id) {
    if (!fs::exists(root_ / ".git")) {
      git(root_, {"init", "-q", "-b", "main"});
      git(root_, {"-c", "user.name=t", "-c", "user.email=t@korvane.invalid", "commit", "-q", "--allow-empty", "-m",
                  "initial"});
    }
    const fs::path worktree = root_ / ".korvane-worktrees" / id;
    git(root_, {"worktree", "add", "-q", "-b", "feature/" + id, worktree.string(), "main"});
    return worktree;
  }

  void git(const fs::path& folder, std::vector<std::string> args) {
    platform::ProcessCommand command{.program = "git", .args = std::move(args), .working_dir = folder};
    command.env_set = {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", "/dev/null"}};
    auto ran = platform::run_process(command);
    ASSERT_TRUE(ran && ran->success()) << (ran ? ran->err : ran.error());
  }

  // The manager's live run terminal of the task, if any.
  std::optional<std::string> run_session_of(std::string_view task_id) {
    auto manager = state_->pty_manager.lock();
    return pty::find_run_session_of_task(*manager, task_id);
  }

  std::size_t sessions_of(std::string_view task_id) {
    auto manager = state_->pty_manager.lock();
    std::size_t count = 0;
    for (const auto& [id, session] : manager->sessions()) count += session->task_id() == task_id;
    return count;
  }

  // Runs a command through the dispatcher; (handled, ok, reply JSON).
  struct Reply {
    bool handled = false;
    bool ok = false;
    std::string json;
  };
  Reply call(const std::string& name, const nlohmann::json& args) {
    Reply reply;
    platform::InvokeRequest request{name, args.dump()};
    platform::InvokeReply answer = [&reply](bool ok, std::string json) {
      reply.ok = ok;
      reply.json = std::move(json);
    };
    reply.handled = commands::tasks::dispatch_session_command(app_, request, answer);
    return reply;
  }

  std::shared_ptr<SessionLauncher> session_launcher_;
};

}  // namespace korvane::sessions::testing
