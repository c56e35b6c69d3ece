// Opening a project: what is stored, started, written and recorded, and what
// a failed or overlapping open leaves behind.
#include "commands/project/open_project.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include <future>
#include <thread>

#include "agents/pty/interrupted_stages.h"
#include "commands/project/init_korvane.h"
#include "commands/project/interrupted_report_job.h"
#include "commands/project/project_open_lock.h"
#include "commands/project/scan_repo.h"
#include "commands/project/switch_project.h"
#include "store/config/agent_cli_permissions.h"
#include "base/logging/log_capture.h"
#include "project_fixture.h"
#include "store/recent_projects/recent_projects.h"
#include "git/sync/orchestrator_handle.h"
#include "git/sync/orchestrator_start.h"
#include "store/app_services/services.h"
#include "support/held_opening_jobs.h"
#include "support/test_services.h"

namespace korvane::commands::project::testing {
namespace {

using OpenProjectTest = ProjectTest;

std::vector<fs::path> listing(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

Result<void> without_scan(const Result<project_knowledge::ProjectScan>& scan) {
  if (!scan) return fail(scan.error());
  return {};
}

TEST_F(OpenProjectTest, AFolderWithoutProjectFolderIsStoredRecordedAndLeftUntouched) {
  const fs::path plain = plain_folder("plain");
  const auto before = listing(plain);
  auto scan = open_project(app_, *state_, plain.string());
  ASSERT_TRUE(scan) << scan.error();
  EXPECT_FALSE(scan->has_korvane);
  EXPECT_EQ(open_root(), plain);
  EXPECT_EQ(listing(plain), before);
  const auto recent = recent_projects::get_recent_projects();
  ASSERT_FALSE(recent.empty());
  EXPECT_EQ(recent.front().path, plain.string());
  ASSERT_EQ(opened_events(), 1u);
  const auto properties = analytics_->events().front().second;
  EXPECT_EQ(properties["has_korvane"], false);
  EXPECT_EQ(properties["task_count"], 0);
  EXPECT_TRUE(properties["languages"].is_array());
  std::lock_guard poisoned_check(project_open_mutex());  // released by every path
}

TEST_F(OpenProjectTest, AFailedOpenKeepsThePreviousProject) {
  ASSERT_TRUE(open_project(app_, *state_, repo_.string()));
  const std::string typo = (root_ / "no-such-folder").string();
  auto scan = open_project(app_, *state_, typo);
  ASSERT_FALSE(scan);
  EXPECT_EQ(scan.error(), "Path is not a directory: " + typo);
  EXPECT_EQ(open_root(), repo_);
  EXPECT_FALSE(fs::exists(typo));
}

TEST_F(OpenProjectTest, ProjectOpenedIsRecordedOncePerChangeOfRoot) {
  const fs::path a = plain_folder("a");
  const fs::path b = plain_folder("b");
  for (const std::string& folder : {a.string(), a.string() + "/", a.string() + "/./"}) {
    ASSERT_TRUE(open_project(app_, *state_, folder));
  }
  EXPECT_EQ(opened_events(), 1u);
  for (const fs::path& folder : {b, a}) ASSERT_TRUE(open_project(app_, *state_, folder.string()));
  EXPECT_EQ(opened_events(), 3u);
}

TEST_F(OpenProjectTest, AProjectGetsItsServicesAndTheScanOfArrival) {
  fs::remove_all(repo_ / ".korvane" / "backlog");
  write(".korvane/config.yaml", "korvane:\n  version: '1'\n");
  auto scan = open_project(app_, *state_, repo_.string());
  ASSERT_TRUE(scan) << scan.error();
  EXPECT_TRUE(scan->has_korvane);
  EXPECT_EQ(scan->task_count, 1u);
  EXPECT_TRUE(scan->git_branch.has_value());

  // Presence beats at once; the watcher is held by the state.
  const std::string own = presence::own_presence_session_id(*state_);
  ASSERT_FALSE(own.empty());
  EXPECT_TRUE(fs::exists(repo_ / ".korvane" / "sessions" / (own + ".json")));
  EXPECT_NE(*state_->watcher.lock(), nullptr);
  // Re-scaffolded after the scan.
  EXPECT_TRUE(fs::is_directory(repo_ / ".korvane" / "backlog"));
  // No MCP server yet: no port file.
  EXPECT_FALSE(fs::exists(repo_ / ".korvane" / ".mcp-port"));
  // No permissions section: every tier granted.
  const std::string settings = worktree::testing::read_text(repo_ / ".claude" / "settings.json");
  EXPECT_NE(settings.find(std::string(config::get_permission_tier_rules().tier3_workflow_writes.front())),
            std::string::npos);
  // .korvane is tracked: the memory merge policy is in place.
  EXPECT_NE(worktree::testing::read_text(repo_ / ".gitattributes").find("merge=korvane-ours"), std::string::npos);
}

TEST_F(OpenProjectTest, ThePortFileIsPrivateFromCreationAndTheTokenIsNeverLogged) {
  auto [shutdown, ignored] = oneshot::channel<std::monostate>();
  ASSERT_TRUE(state_->store_mcp_handle({"secret-token-123", 4242, std::move(shutdown)}));
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  const mode_t previous = ::umask(0);
  auto scan = open_project(app_, *state_, repo_.string());
  ::umask(previous);
  ASSERT_TRUE(scan) << scan.error();
  const fs::path port_file = repo_ / ".korvane" / ".mcp-port";
  EXPECT_EQ(worktree::testing::read_text(port_file), "4242\nsecret-token-123");
  EXPECT_EQ(mode_of(port_file), 0600u);
  EXPECT_NE(worktree::testing::read_text(repo_ / ".korvane" / ".gitignore").find(".mcp-port"), std::string::npos);
  for (const auto& event : capture->events()) {
    EXPECT_EQ(event.message.find("secret-token-123"), std::string::npos);
    for (const auto& [key, value] : event.fields) EXPECT_EQ(value.find("secret-token-123"), std::string::npos);
  }
}

TEST_F(OpenProjectTest, AnUnparsableConfigurationGrantsNothing) {
  write(".korvane/config.yaml", "<<<<<<< HEAD\nkorvane: [\n=======\n");
  write(".claude/settings.json", "{\"permissions\":{\"allow\":[\"Mine\"]}}\n");
  const std::string before = read(".claude/settings.json");
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scoped(pipeline);
  ASSERT_TRUE(open_project(app_, *state_, repo_.string()));
  EXPECT_EQ(read(".claude/settings.json"), before);
  bool warned = false;
  for (const auto& event : capture->events()) {
    warned = warned ||
             (event.level == logging::Level::Warn && event.message == "Failed to write .claude/settings.json grant");
  }
  EXPECT_TRUE(warned);
}

TEST_F(OpenProjectTest, AnUntrackedProjectFolderIsSweptAsOneBaseline) {
  git({"rm", "-r", "-q", "--cached", ".korvane"});
  git({"commit", "-q", "-m", "untrack"});
  ASSERT_TRUE(open_project(app_, *state_, repo_.string()));
  std::shared_ptr<sync::SyncOrchestratorHandle> handle = *state_->sync_orchestrator.lock();
  ASSERT_TRUE(handle);
  // Leaving the project flushes what the sweep queued.
  sync::shutdown_sync_orchestrator(*state_);
  ASSERT_TRUE(handle->wait_ended(std::chrono::seconds(60)));
  EXPECT_EQ(git({"log", "-1", "--format=%s"}), "chore(korvane): scaffold baseline");
  EXPECT_NE(git({"ls-files", "--", ".korvane/tasks"}), "");
}

// A collaborator committed .korvane as a link: no way of making the folder the
// open project lets korvane write where it points (scaffold, presence, port file,
// configuration), and the answer says what is wrong.
TEST_F(OpenProjectTest, TemporaryFilesACrashLeftAreRemovedOnceAnHourOld) {
  const std::string old_temporary = ".korvane/tasks/t1/.state.json.0123456789abcdef.tmp";
  const std::string fresh_temporary = ".korvane/tasks/t1/.task.md.fedcba9876543210.tmp";
  const std::string old_other = ".korvane/tasks/t1/notes.0123456789abcdef.tmp";
  for (const std::string& file : {old_temporary, fresh_temporary, old_other}) write(file, "{}");
  const auto two_hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  for (const std::string& file : {old_temporary, old_other}) fs::last_write_time(repo_ / file, two_hours_ago);

  ASSERT_TRUE(open_project(app_, *state_, repo_.string()));
  EXPECT_FALSE(fs::exists(repo_ / old_temporary));
  EXPECT_TRUE(fs::exists(repo_ / fresh_temporary));
  EXPECT_TRUE(fs::exists(repo_ / old_other));
}

// A task of `project` whose implementation stage the agent of `session` left in progress.
void write_left_running(const fs::path& project, std::string_view session) {
  const fs::path task = project / ".korvane" / "tasks" / "task-left-running";
  worktree::testing::write_text(project / ".korvane" / "config.yaml", "korvane:\n  version: '1'\n");
  worktree::testing::write_text(
      task / "task.md",
      "---\nkorvane:\n  id: task-left-running\n  type: feature\n  status: active\n  stage: implementation\n"
      "  phase: 1\n  total_phases: 3\n  priority: normal\n---\n\n# Left running\n");
  worktree::testing::write_text(
      task / "state.json",
      R"({"id":"task-left-running","status":"active","stage":"implementation","phase":1,"totalPhases":3,)"
      R"("createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00Z",)"
      R"("stages":{"implementation":{"status":"in_progress"}},)"
      R"("events":[{"type":"stage_agent_started","stage":"implementation","session_id":")" +
          std::string(session) + R"(","timestamp":"2026-01-01T00:00:00Z"}]})");
}

// Waits up to half a minute for the task's state to carry its stage's crash mark.
void wait_for_mark(const fs::path& state_file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string text;
  do {
    text = worktree::testing::read_text(state_file);
    if (text.find("stage_agent_crashed") != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  ADD_FAILURE() << "no crash mark in " << state_file << ": " << text;
}

// The scan for agents that ended with the application reads every task: it runs past the
// opening's answer, and still marks the stage such an agent left in progress.
TEST_F(OpenProjectTest, AStageLeftRunningByAGoneAgentIsMarkedAfterTheOpening) {
  write_left_running(repo_, "gone-session");
  ASSERT_TRUE(open_project(app_, *state_, repo_.string()));

  const fs::path state_file = repo_ / ".korvane" / "tasks" / "task-left-running" / "state.json";
  wait_for_mark(state_file);
  EXPECT_NE(worktree::testing::read_text(state_file).find("gone-session"), std::string::npos);
}

// Holds the first report that runs before its first task until it is asked to
// stop or let go; every later report passes.
class HeldReport {
 public:
  HeldReport()
      : step_([held = held_](const std::stop_token& stop) {
          if (held->calls.fetch_add(1) != 0) return;
          held->reached.set_value();
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
          while (!stop.stop_requested() && !held->released && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          held->let_go = true;
        }) {}
  ~HeldReport() { held_->released = true; }
  bool reached() { return held_->reached.get_future().wait_for(std::chrono::minutes(1)) == std::future_status::ready; }
  // Whether the held report has gone on: it was asked to stop.
  bool let_go() const { return held_->let_go; }
  void release() { held_->released = true; }

 private:
  struct Held {
    std::atomic<int> calls{0};
    std::promise<void> reached;
    std::atomic<bool> released{false};
    std::atomic<bool> let_go{false};
  };
  std::shared_ptr<Held> held_ = std::make_shared<Held>();
  pty::ScopedInterruptedReportStep step_;
};

// The report of stages left running goes on after the opening answers. Opening
// another project while it runs ends it first: nothing of the first project's
// report lands in the second (which has a task of the same name), nor in the
// first once it is closed, nor in the notice to the window now showing the
// second. The first project's stage is marked at its next opening.
TEST_F(OpenProjectTest, AnotherOpeningEndsTheReportStillRunningForTheLastProject) {
  write_left_running(repo_, "session-of-the-first");
  const fs::path second = root_ / "second";
  write_left_running(second, "session-of-the-second");
  const fs::path first_state = repo_ / ".korvane" / "tasks" / "task-left-running" / "state.json";
  const fs::path second_state = second / ".korvane" / "tasks" / "task-left-running" / "state.json";
  {
    HeldReport held;
    ASSERT_TRUE(open_project(app_, *state_, repo_.string()));
    ASSERT_TRUE(held.reached());
    ASSERT_TRUE(open_project(app_, *state_, second.string()));
    EXPECT_TRUE(held.let_go()) << "the second opening did not end the first project's report";
    held.release();
    wait_for_mark(second_state);
  }
  end_opening_jobs(*state_);
  EXPECT_EQ(worktree::testing::read_text(first_state).find("stage_agent_crashed"), std::string::npos);
  const std::string second_text = worktree::testing::read_text(second_state);
  EXPECT_NE(second_text.find("session-of-the-second"), std::string::npos);
  EXPECT_EQ(second_text.find("session-of-the-first"), std::string::npos) << second_text;
  app_->wait_idle();
  for (const auto& delivery : app_->deliveries()) {
    if (delivery.event != pty::kEndedWithAppEvent) continue;
    EXPECT_EQ(delivery.payload_json.find("session-of-the-first"), std::string::npos) << delivery.payload_json;
  }

  ASSERT_TRUE(open_project(app_, *state_, repo_.string()));
  wait_for_mark(first_state);
}

// Every other way of making another folder the open project ends the report too.
TEST_F(OpenProjectTest, EveryChangeOfRootEndsTheReportOfTheLastProject) {
  write_left_running(repo_, "session-of-the-first");
  const fs::path second = root_ / "second";
  write_left_running(second, "session-of-the-second");
  const std::pair<const char*, std::function<Result<void>()>> changes[] = {
      {"init_korvane", [&] { return init_korvane(app_, *state_, second.string()); }},
      {"scan_repo", [&] { return without_scan(scan_repo(*state_, second.string())); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    HeldReport held;
    ASSERT_TRUE(open_project(app_, *state_, repo_.string()));
    ASSERT_TRUE(held.reached());
    auto changed = change();
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_TRUE(held.let_go()) << "the first project's report still runs";
  }
  end_opening_jobs(*state_);
  const std::string second_text =
      worktree::testing::read_text(second / ".korvane" / "tasks" / "task-left-running" / "state.json");
  EXPECT_EQ(second_text.find("session-of-the-first"), std::string::npos) << second_text;
}

// The roots the backlog grooming resume and the curator staleness refresh of
// an opening ran against, in the order they ran.
class RecordedOpeningHooks {
 public:
  explicit RecordedOpeningHooks(state::AppState& opened_in) {
    support::change_services(opened_in, [calls = calls_](app_services::Services& services) {
      auto record = [calls](const char* job) {
        return [calls, job](const platform::AppHandlePtr& app) {
          std::string root = "none";
          if (auto app_state = app->state<state::AppState>())
            if (auto open = app_state->current_repo_path()) root = open->string();
          std::lock_guard held(calls->mutex);
          calls->seen.push_back(std::string(job) + " " + root);
        };
      };
      services.grooming.resume_after_open = record("grooming");
      services.curator_open_refresh = record("curator");
    });
  }
  std::vector<std::string> seen() const {
    std::lock_guard held(calls_->mutex);
    auto sorted = calls_->seen;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

 private:
  struct Calls {
    mutable std::mutex mutex;
    std::vector<std::string> seen;
  };
  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
};

// Once its wait has passed, each job of an opening runs for the project opened.
TEST_F(OpenProjectTest, TheGroomingResumeAndCuratorRefreshRunForTheProjectOpened) {
  RecordedOpeningHooks hooks(*state_);
  support::HeldOpeningJobs held(support::HeldOpeningJobs::Hold::not_at_all);
  ASSERT_TRUE(open_project(app_, *state_, repo_.string()));
  end_opening_jobs(*state_);
  EXPECT_EQ(hooks.seen(), (std::vector<std::string>{"curator " + repo_.string(), "grooming " + repo_.string()}));
}

// The grooming resume and the curator refresh wait a moment after the opening.
// Whatever makes another folder the open project meanwhile, and the quit, ends
// that wait first (they are asked to stop and have ended when it returns), so
// neither runs against the next project or past the exit.
TEST_F(OpenProjectTest, EveryChangeOfRootEndsTheWaitingJobsOfTheLastOpening) {
  RecordedOpeningHooks hooks(*state_);
  const fs::path second = plain_folder("second");
  const std::pair<const char*, std::function<Result<void>()>> changes[] = {
      {"open_project", [&] { return without_scan(open_project(app_, *state_, second.string())); }},
      {"switch_project", [&] { return without_scan(switch_project(app_, *state_, second.string())); }},
      {"scan_repo", [&] { return without_scan(scan_repo(*state_, second.string())); }},
      // It makes the second folder a project, whose own jobs then wait.
      {"init_korvane", [&] { return init_korvane(app_, *state_, second.string()); }},
      // The quit's step (no job starts after it): last.
      {"the quit",
       [&] {
         close_opening_jobs_for_exit(*state_);
         return Result<void>{};
       }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    support::HeldOpeningJobs held;
    ASSERT_TRUE(open_project(app_, *state_, repo_.string()));
    ASSERT_TRUE(held.waiting(2));
    auto changed = change();
    ASSERT_TRUE(changed) << changed.error();
    EXPECT_EQ(held.stopped(), 2u) << "the last opening's jobs still wait";
    end_opening_jobs(*state_);
    EXPECT_EQ(held.passed(), 0u);
  }
  EXPECT_EQ(hooks.seen(), std::vector<std::string>{});
}

TEST_F(OpenProjectTest, AProjectFolderThatIsALinkIsNeverOpened) {
  const fs::path victim = root_ / "victim";
  worktree::testing::write_text(victim / "notes.txt", "precious\n");
  fs::remove_all(repo_ / ".korvane");
  fs::create_directory_symlink(victim, repo_ / ".korvane");
  const std::string refusal = (repo_ / ".korvane").string() +
                              " is a symbolic link, not a folder: korvane writes the project's tasks only into a "
                              ".korvane folder of the repository itself. Replace the link with the folder.";
  const std::string path = repo_.string();
  const std::vector<std::pair<const char*, std::function<Result<void>()>>> entries = {
      {"open_project", [&] { return without_scan(open_project(app_, *state_, path)); }},
      {"init_korvane", [&] { return init_korvane(app_, *state_, path); }},
      {"scan_repo", [&] { return without_scan(scan_repo(*state_, path)); }},
  };
  for (const auto& [name, enter] : entries) {
    const Result<void> entered = enter();
    ASSERT_FALSE(entered.has_value()) << name;
    EXPECT_EQ(entered.error(), refusal) << name;
    EXPECT_EQ(open_root(), std::nullopt) << name;
  }
  EXPECT_EQ(listing(victim), std::vector<fs::path>{victim / "notes.txt"});
  EXPECT_EQ(worktree::testing::read_text(victim / "notes.txt"), "precious\n");
}

TEST_F(OpenProjectTest, OpeningsWaitForTheOneInProgress) {
  const fs::path plain = plain_folder("plain");
  std::unique_lock held(project_open_mutex());
  auto opening = std::async(std::launch::async, [&] { return open_project(app_, *state_, plain.string()); });
  EXPECT_EQ(opening.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
  EXPECT_EQ(open_root(), std::nullopt);
  held.unlock();
  ASSERT_TRUE(opening.get());
  EXPECT_EQ(open_root(), plain);
}

}  // namespace
}  // namespace korvane::commands::project::testing
