// The repository scan of initialisation runs after the command has answered:
// what the workspace needs is there at once, the scan's record follows with its
// end announced, and a failure of that record reaches the page.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <future>
#include <utility>

#include "commands/project/init_korvane.h"
#include "commands/project/switch_project.h"
#include "store/config/config_file.h"
#include "project_fixture.h"

namespace korvane::commands::project::testing {
namespace {

// git as the scan finds it on PATH, holding `git status` until the test opens the gate
// (or a minute passes, so that a scan on the command's road fails the test, not hangs it).
class HeldGitStatus {
 public:
  explicit HeldGitStatus(const fs::path& folder)
      : gate_(folder / "gate"),
        real_path_("KORVANE_TEST_REAL_PATH", current_path()),
        gate_env_("KORVANE_TEST_GATE", gate_.string()),
        path_("PATH", (folder / "bin").string() + ":" + current_path()) {
    const fs::path script = folder / "bin" / "git";
    worktree::testing::write_text(script,
                                  "#!/bin/sh\n"
                                  "for arg in \"$@\"; do\n"
                                  "  if [ \"$arg\" = status ]; then\n"
                                  "    waited=0\n"
                                  "    while [ ! -e \"$KORVANE_TEST_GATE\" ] && [ $waited -lt 3000 ]; do\n"
                                  "      sleep 0.02; waited=$((waited + 1))\n"
                                  "    done\n"
                                  "  fi\n"
                                  "done\n"
                                  "PATH=\"$KORVANE_TEST_REAL_PATH\" exec git \"$@\"\n");
    ::chmod(script.c_str(), 0755);
  }
  void open() const { worktree::testing::write_text(gate_, ""); }

 private:
  static std::string current_path() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "/usr/bin:/bin";
  }
  fs::path gate_;
  worktree::testing::ScopedEnv real_path_;
  worktree::testing::ScopedEnv gate_env_;
  worktree::testing::ScopedEnv path_;
};

using RepositoryScanTest = ProjectTest;

TEST_F(RepositoryScanTest, InitialisationAnswersBeforeTheScanEndsAndTheScanRecordsAfterwards) {
  const fs::path folder = plain_folder("shop");
  worktree::testing::write_text(folder / "package.json",
                                R"({"dependencies":{"react":"18"},"devDependencies":{"typescript":"5","vitest":"1"}})");
  HeldGitStatus git(root_ / "held-git");

  ASSERT_TRUE(init_korvane(app_, *state_, folder.string()));
  // What the workspace reads is in place while the scan still waits on git.
  EXPECT_EQ(open_root(), folder);
  EXPECT_TRUE(fs::is_directory(folder / ".korvane" / "tasks"));
  EXPECT_NE(*state_->watcher.lock(), nullptr);
  app_->wait_idle();
  EXPECT_EQ(repository_scans()[folder.string()], (std::vector<std::string>{"running"}));
  auto before = config::read_config_file(folder / ".korvane");
  ASSERT_TRUE(before) << before.error();
  EXPECT_FALSE(before->korvane.repo && before->korvane.repo->languages);

  git.open();
  const auto ended = wait_for_repository_scan(folder);
  EXPECT_EQ(ended, (nlohmann::json{{"path", folder.string()}, {"status", "completed"}, {"error", nullptr}}));
  EXPECT_EQ(repository_scans()[folder.string()], (std::vector<std::string>{"running", "completed"}));
  auto after = config::read_config_file(folder / ".korvane");
  ASSERT_TRUE(after) << after.error();
  ASSERT_TRUE(after->korvane.repo);
  EXPECT_EQ(after->korvane.repo->languages, (config::TextList{"typescript"}));
  EXPECT_EQ(after->korvane.repo->frameworks, (config::TextList{"react"}));
  EXPECT_EQ(after->korvane.repo->test_runner, "vitest");
  // The profile describes the repository as chosen, not the .claude/ that initialisation wrote.
  ASSERT_TRUE(fs::exists(folder / ".claude" / "settings.json"));
  const std::string profile = worktree::testing::read_text(folder / ".korvane" / "project.md");
  EXPECT_NE(profile.find("- typescript"), std::string::npos) << profile;
  EXPECT_EQ(profile.find(".claude/ directory"), std::string::npos) << profile;
}

TEST_F(RepositoryScanTest, AScanWhoseRecordCannotBeWrittenEndsAsFailedWithTheReason) {
  const fs::path folder = plain_folder("shop");
  fs::create_directories(folder / ".korvane" / "project.md" / "in-the-way");
  ASSERT_TRUE(init_korvane(app_, *state_, folder.string()));
  const auto ended = wait_for_repository_scan(folder);
  EXPECT_EQ(ended.value("status", ""), "failed");
  EXPECT_TRUE(ended.value("error", "").starts_with("Failed to write project.md: ")) << ended.dump();
  // What could be written still was.
  auto config = config::read_config_file(folder / ".korvane");
  ASSERT_TRUE(config) << config.error();
  ASSERT_TRUE(config->korvane.repo);
  EXPECT_EQ(config->korvane.repo->name, "shop");
}

// A scan still under way when the builder leaves the project (a switch, the
// stop of its services, the quit) is ended and joined there: it records
// nothing into the project left, and says it ended without its record.
TEST_F(RepositoryScanTest, LeavingTheProjectEndsItsScanBeforeTheScanRecordsAnything) {
  const fs::path second = plain_folder("second");
  const std::pair<const char*, std::function<void()>> leavings[] = {
      {"switched", [&] { ASSERT_TRUE(switch_project(app_, *state_, second.string())); }},
      {"stopped", [&] { stop_project_services(*state_, open_root()); }},
      // The quit's step (no job starts after it): last.
      {"quit", [&] { close_opening_jobs_for_exit(*state_); }},
  };
  for (const auto& [name, leave] : leavings) {
    SCOPED_TRACE(name);
    const fs::path folder = plain_folder(name);
    std::promise<void> reached;
    ScopedRepositoryScanStep step([&](const std::stop_token& stop) {
      reached.set_value();
      (void)wait_unless_stopped(stop, std::chrono::minutes(1));
    });
    ASSERT_TRUE(init_korvane(app_, *state_, folder.string()));
    ASSERT_EQ(reached.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);

    leave();
    app_->wait_idle();
    EXPECT_EQ(repository_scans()[folder.string()], (std::vector<std::string>{"running", "failed"}))
        << "the scan still ran after the project was left";
    auto config = config::read_config_file(folder / ".korvane");
    ASSERT_TRUE(config) << config.error();
    EXPECT_FALSE(config->korvane.repo && config->korvane.repo->name) << "the scan recorded into the project left";
    end_opening_jobs(*state_);
  }
  const auto ended = wait_for_repository_scan(root_ / "quit");
  EXPECT_EQ(ended.value("error", ""), kRepositoryScanLeft);
}

}  // namespace
}  // namespace korvane::commands::project::testing
