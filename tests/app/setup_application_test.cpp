// The setup hook against the headless shell: its steps run in order, every
// failure is one line on standard error, and the start always goes on.
#include "app/setup_application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "app/app_menu.h"
#include "commands/project/project_services.h"
#include "platform/headless/headless_shell.h"
#include "store/app_services/services.h"
#include "store/state/poison_lock.h"
#include "store/state/state.h"
#include "support/scoped_env.h"

namespace korvane::app {
namespace {

namespace fs = std::filesystem;

class SetupTest : public ::testing::Test {
 protected:
  // The process id and the test's name keep runs side by side out of each other's folder. It is
  // emptied first because a run that broke off may have left files under the same name.
  SetupTest()
      : state_(state::AppState::create()),
        shell_(std::make_shared<platform::HeadlessShell>(state_)),
        folder_(fs::temp_directory_path() / ("korvane-setup-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  ~SetupTest() override { fs::remove_all(folder_); }

  // Every service records its name; failures come from `failing`.
  SetupServices recording(std::vector<std::string> failing = {}) {
    // The list is captured by copy because the services are called after this function has
    // returned. They also hold `this`, so they must not be called once the fixture is gone.
    auto fails = [failing](const std::string& name) {
      return std::find(failing.begin(), failing.end(), name) != failing.end();
    };
    SetupServices services;
    services.recent_projects.list = [this] {
      note("recent");
      return std::vector<RecentProjectEntry>{{"/work/a", "a", "2026-01-01T00:00:00Z"}};
    };
    services.recent_projects.clear = [] { return Result<void>{}; };
    services.reconcile_mcp_consent = [this] { note("consent"); };
    services.install_statusline_helper = [this, fails](app_services::InstalledPaths&) -> Result<fs::path> {
      note("statusline");
      if (fails("statusline")) return fail("no helper beside the executable");
      return fs::path("/opt/korvane/korvane-statusline");
    };
    services.context_drop_dir = [this, fails]() -> Result<fs::path> {
      note("context");
      if (fails("context")) return fail("read-only file system");
      // Only the path is returned, nothing is created; the test checks that the hook passes it on.
      return folder_ / "context";
    };
    services.user_folder = [this]() -> std::optional<fs::path> {
      note("user_folder");
      return folder_;
    };
    services.telemetry_new = [this, fails](const fs::path& dir) -> Result<std::shared_ptr<telemetry::TelemetryClient>> {
      // The folder's real path differs from run to run, so it is noted under a fixed name that the
      // expected lists can contain. Any other folder is noted as its path and fails the
      // comparison.
      note("telemetry_new:" + (dir == folder_ ? std::string("user folder") : dir.string()));
      if (fails("telemetry")) return fail("disk full");
      // A null client inside a successful result still counts as telemetry started, so the session
      // start is tracked without a real client.
      return std::shared_ptr<telemetry::TelemetryClient>();
    };
    services.track_session_start = [this](std::shared_ptr<telemetry::TelemetryClient>, bool minimal) {
      note(std::string("session_start minimal=") + (minimal ? "yes" : "no"));
    };
    services.resolve_identity_at_startup = [this](const platform::AppHandlePtr&) { note("identity"); };
    services.start_mcp_server = [this](const platform::AppHandlePtr&) { note("mcp"); };
    return services;
  }

  // Hands back all that was written to standard error during the hook. The hook must report
  // success even when services fail, so that check sits here for every test that uses it.
  std::string run_hook(SetupCaptures captures, const SetupServices& services) {
    ::testing::internal::CaptureStderr();
    auto outcome = setup_application(shell_, std::move(captures), services);
    // The workers must finish before the capture ends; otherwise their output could be missed and
    // the recorded steps be incomplete.
    shell_->wait_for_workers();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(outcome);
    return err;
  }

  // Called from the hook's own thread and from the workers, so the list is guarded.
  void note(const std::string& step) {
    std::lock_guard held(mutex_);
    steps_.push_back(step);
  }
  // Returns a copy made under the lock, so a test can look through it freely.
  std::vector<std::string> steps() {
    std::lock_guard held(mutex_);
    return steps_;
  }

  // Declared before the shell because members are initialized in this order and the shell is built
  // from the state.
  std::shared_ptr<state::AppState> state_;
  std::shared_ptr<platform::HeadlessShell> shell_;
  fs::path folder_;
  std::mutex mutex_;
  std::vector<std::string> steps_;
};

TEST_F(SetupTest, StepsRunInOrderAndFinishTheStartupTransaction) {
  auto transaction = std::make_shared<crash_reporting::Transaction>("app.startup", "app.lifecycle");
  fs::create_directories(folder_ / "project");
  std::string err = run_hook({(folder_ / "project").string(), transaction}, recording());

  auto initial = state_->read_initial_path();
  ASSERT_TRUE(initial);
  // Two layers to unwrap: the result of reading the guarded member, then the optional path inside
  // it.
  EXPECT_EQ(**initial, folder_ / "project");
  EXPECT_EQ(shell_->focus_requests(), 1);
  ASSERT_TRUE(shell_->has_app_menu());
  EXPECT_TRUE(shell_->click_menu("settings"));  // the handler is registered

  auto order = steps();
  // The synchronous steps, then the three tasks on the workers (any order).
  std::vector<std::string> synchronous(order.begin(), order.begin() + 6);
  // The order matters for the last two: telemetry is given the folder that user_folder has just
  // returned.
  EXPECT_EQ(synchronous, (std::vector<std::string>{"recent", "consent", "statusline", "context", "user_folder",
                                                   "telemetry_new:user folder"}));
  // Sorted because the workers may note their steps in any order. Taking all that is left also
  // makes a task that ran twice or was not expected fail the comparison.
  std::vector<std::string> tasks(order.begin() + 6, order.end());
  std::sort(tasks.begin(), tasks.end());
  EXPECT_EQ(tasks, (std::vector<std::string>{"identity", "mcp", "session_start minimal=no"}));
  EXPECT_TRUE(transaction->finished());
  // The whole output is compared, so a clean start prints this line and no warning.
  EXPECT_EQ(err, "Telemetry initialized\n");
  // The two paths returned by the services must be found again in the shared state, not merely
  // have been asked for.
  const auto installed = state_->services()->installed;
  EXPECT_EQ(installed->statusline_helper.get(), fs::path("/opt/korvane/korvane-statusline"));
  EXPECT_EQ(installed->context_drop_dir.get(), folder_ / "context");
}

TEST_F(SetupTest, EachFailureIsOneLineAndTheNextStepsStillRun) {
  shell_->refuse_menu("no menu bar on this display");
  // The menu and three services fail in one run, so the expected text shows both that each line
  // carries the failure's own reason and that the lines follow the order of the steps.
  std::string err = run_hook({std::nullopt, nullptr}, recording({"statusline", "context", "telemetry"}));
  EXPECT_EQ(err,
            "Failed to set menu: no menu bar on this display\n"
            "Warning: failed to install statusline helper: no helper beside the executable\n"
            "Warning: failed to resolve context drop dir: read-only file system\n"
            "Failed to initialize telemetry: disk full\n");
  auto order = steps();
  // The menu handler and Open Recent go on without a menu; so do identity and MCP.
  EXPECT_TRUE(shell_->click_menu("settings"));
  EXPECT_EQ(order.front(), "recent");
  EXPECT_NE(std::find(order.begin(), order.end(), "identity"), order.end());
  EXPECT_NE(std::find(order.begin(), order.end(), "mcp"), order.end());
  // Without a client there is no session to track. The search for "minimal=no" is enough, as the
  // test's folder holds no preferences that could set the flag.
  EXPECT_EQ(std::find(order.begin(), order.end(), "session_start minimal=no"), order.end());
  // No --path: the member stays empty.
  auto initial = state_->read_initial_path();
  ASSERT_TRUE(initial);
  // The read succeeds and finds nothing, which is different from the failed read of a poisoned
  // lock.
  EXPECT_FALSE(initial->has_value());
}

TEST_F(SetupTest, OnlyTheExactWordMinimalSetsTheMinimalFlag) {
  for (auto [mode, expected] :
       std::vector<std::pair<std::string, std::string>>{{"minimal", "yes"}, {"Minimal", "no"}, {"standard", "no"}}) {
    // Cleared without the lock, which works because run_hook has waited for the workers of the
    // round before.
    steps_.clear();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the hook reads it. Each round overwrites it with the next mode.
    std::ofstream(folder_ / "preferences.yaml") << "mode: " << mode << "\nsession_recording: true\n";
    run_hook({std::nullopt, nullptr}, recording());
    auto order = steps();
    EXPECT_NE(std::find(order.begin(), order.end(), "session_start minimal=" + expected), order.end()) << mode;
    // The guard lives until the end of the round, so it is released before the next hook run needs
    // the preferences.
    auto stored = state_->preferences.lock();
    EXPECT_EQ(stored->mode, load_preferences(folder_).mode);
  }
}

// No home folder and no private fallback: no shared stand-in folder is used, the
// preferences are the defaults and analytics, which keep files, do not start.
TEST_F(SetupTest, WithoutAPerUserFolderNothingIsKept) {
  SetupServices services = recording();
  // Still notes its name, but finds no folder, which is the one difference from the usual
  // recording services.
  services.user_folder = [this]() -> std::optional<fs::path> {
    note("user_folder");
    return std::nullopt;
  };
  {
    // A value other than the default is stored first; without it, the last check could not tell a
    // hook that sets the defaults from one that leaves the preferences alone. The inner block
    // releases the lock before the hook runs.
    auto stored = state_->preferences.lock();
    stored->mode = "minimal";
  }
  std::string err = run_hook({std::nullopt, nullptr}, services);
  EXPECT_EQ(err, "Failed to initialize telemetry: no private per-user folder; running without persistence\n");
  auto order = steps();
  // Searched by its beginning, since the noted step also carries the folder and no folder at all
  // may have been passed.
  EXPECT_EQ(std::find_if(order.begin(), order.end(),
                         [](const std::string& step) { return step.starts_with("telemetry_new"); }),
            order.end());
  EXPECT_EQ(std::find(order.begin(), order.end(), "session_start minimal=no"), order.end());
  EXPECT_NE(std::find(order.begin(), order.end(), "mcp"), order.end());
  EXPECT_EQ(*state_->preferences.lock(), Preferences{});
}

// The commands sit below the menu: they reach Open Recent only through the
// rebuild the hook hands them, and it runs on the main thread.
TEST_F(SetupTest, TheCommandsRebuildOpenRecentThroughTheRebuildTheHookHandsDown) {
  run_hook({std::nullopt, nullptr}, recording());
  // Work the hook left for the main thread is done first, so that the count of 1 further down
  // stands for the rebuild alone.
  shell_->run_pending();
  // The hook's recording service lists only "/work/a", so this list of two gives a menu that can
  // be told apart from the first.
  const std::vector<RecentProjectEntry> changed{{"/work/b", "b", "2026-02-01T00:00:00Z"},
                                                {"/work/a", "a", "2026-01-01T00:00:00Z"}};
  // Reads the ids afresh from the shell's present menu at each call; without a menu bar the list
  // is empty.
  auto open_recent_ids = [this] {
    std::vector<std::string> ids;
    const auto bar = shell_->app_menu();
    if (!bar) return ids;
    for (const auto& menu : bar->menus)
      for (const auto& item : menu.children)
        if (item.id == "open-recent")
          for (const auto& child : item.children) ids.push_back(child.id);
    return ids;
  };
  // The expected ids come from recent_menu_items, so the test does not depend on how an id is
  // written.
  std::vector<std::string> wanted;
  for (const auto& item : recent_menu_items(changed)) wanted.push_back(item.id);
  // If the menu already showed the new list, the checks after the refresh would prove nothing.
  ASSERT_NE(open_recent_ids(), wanted);

  commands::project::refresh_recent_menu_later(shell_, changed);
  // The refresh may only queue the work; until run_pending plays the main thread's part, the old
  // menu must still stand.
  EXPECT_NE(open_recent_ids(), wanted) << "rebuilt off the main thread";
  EXPECT_EQ(shell_->run_pending(), 1);
  EXPECT_EQ(open_recent_ids(), wanted);
}

TEST_F(SetupTest, APoisonedInitialPathIsReportedAndTheHookGoesOn) {
  testing::poison_lock(state_->initial_path);
  fs::create_directories(folder_ / "p");
  std::string err = run_hook({(folder_ / "p").string(), nullptr}, recording());
  // Only the beginning is compared, as the lock's own wording follows it; rfind with position 0
  // matches at the start or not at all.
  EXPECT_EQ(err.rfind("Failed to set initial path: Failed to lock initial_path: ", 0), 0u) << err;
  // The focus request shows that the hook went on after the failed path.
  EXPECT_EQ(shell_->focus_requests(), 1);
}

TEST_F(SetupTest, SubsystemsNotBuiltYetSaySoInsteadOfPretending) {
  // Starts from the real services and replaces those that would reach outside the test. The
  // statusline and context steps stay real.
  SetupServices services = default_setup_services();
  // The built subsystems would touch the real home folder; only the missing ones run.
  services.recent_projects = recording().recent_projects;
  services.reconcile_mcp_consent = [] {};
  // A service may be left empty: run_hook still expects success with this one and the two below
  // unset.
  services.start_mcp_server = nullptr;             // the server has tests of its own
  services.resolve_identity_at_startup = nullptr;  // it has tests of its own, and reads the real home
  // Preferences are then looked for in the test's folder instead of the user's.
  services.user_folder = [this]() -> std::optional<fs::path> { return folder_; };
  services.telemetry_new = nullptr;  // analytics has tests of its own, and reads the real home
  std::string err;
  {
    // Set before the hook runs, because the real context step derives its folder from it: "data"
    // here becomes "data/korvane/context". The block ends the setting as soon as the hook is done.
    support::ScopedEnv data_home("XDG_DATA_HOME", (folder_ / "data").string());
    err = run_hook({std::nullopt, nullptr}, services);
  }
  // The context drop folder is built: it is created under the application-data folder.
  EXPECT_TRUE(fs::is_directory(folder_ / "data" / "korvane" / "context"));
  // Searched for single phrases instead of compared whole, since the real statusline step may add
  // a line that depends on the machine.
  EXPECT_EQ(err.find("failed to resolve context drop dir"), std::string::npos) << err;
  EXPECT_EQ(err.find("not available yet"), std::string::npos) << err;
}

}  // namespace
}  // namespace korvane::app
