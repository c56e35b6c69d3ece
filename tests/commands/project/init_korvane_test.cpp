// Initialising a project: what is created, what is kept, and the user's
// agent CLI settings.
#include "commands/project/init_korvane.h"

#include <nlohmann/json.hpp>

#include "store/config/config_file.h"
#include "project_fixture.h"

namespace korvane::commands::project::testing {
namespace {

using InitKorvaneTest = ProjectTest;

// Covers the whole path for a folder without a .korvane: scaffold, detected settings, running
// services and the agent CLI's files.
TEST_F(InitKorvaneTest, ANewFolderBecomesTheOpenProject) {
  const fs::path folder = root_ / "new" / "web-app";
  worktree::testing::write_text(folder / "package.json", R"({"scripts":{"dev":"vite"},"dependencies":{"react":"18"}})");
  ASSERT_TRUE(init_korvane(app_, *state_, folder.string()));
  // The detected settings are filled in by a scan that can outlast init_korvane, so the
  // configuration is read only after it has completed.
  EXPECT_EQ(wait_for_repository_scan(folder).value("status", ""), "completed");
  const fs::path korvane = folder / ".korvane";
  EXPECT_TRUE(fs::is_directory(korvane / "tasks"));
  EXPECT_TRUE(fs::exists(korvane / "README.md"));
  auto config = config::read_config_file(korvane);
  ASSERT_TRUE(config) << config.error();
  ASSERT_TRUE(config->korvane.repo);
  // The name is the folder's last component, as package.json gives none. The "dev" script becomes
  // "npm run dev" and the react dependency the framework; with no test script or test library
  // there is no test runner.
  EXPECT_EQ(config->korvane.repo->name, "web-app");
  EXPECT_EQ(config->korvane.repo->languages, (config::TextList{"javascript"}));
  EXPECT_EQ(config->korvane.repo->frameworks, (config::TextList{"react"}));
  EXPECT_EQ(config->korvane.repo->run_command, "npm run dev");
  EXPECT_EQ(config->korvane.repo->test_runner, std::nullopt);
  EXPECT_NE(worktree::testing::read_text(korvane / "project.md").find("> This is a default project profile."),
            std::string::npos);
  EXPECT_EQ(open_root(), folder);
  EXPECT_FALSE(presence::own_presence_session_id(*state_).empty());
  EXPECT_NE(*state_->watcher.lock(), nullptr);
  // The whole file is compared, so each of the two entries must appear exactly once.
  EXPECT_EQ(worktree::testing::read_text(folder / ".gitignore"), ".korvane-worktrees\n.korvane/\n");
  // No opening steps: no recent project, no analytics event.
  EXPECT_EQ(opened_events(), 0u);

  // The agent CLI's user settings wait for the builder's consent.
  EXPECT_FALSE(fs::exists(home_ / ".claude" / "settings.json"));
  // Trust for the folder is recorded at once, under its full path, even though the settings file
  // is held back.
  const auto claude = nlohmann::json::parse(worktree::testing::read_text(home_ / ".claude.json"));
  EXPECT_EQ(claude["projects"][folder.string()]["hasTrustDialogAccepted"], true);
}

// For a path ending in a slash, std::filesystem's filename() is empty, so the name "shop" cannot
// be taken from it directly.
TEST_F(InitKorvaneTest, APathWithATrailingSlashStillNamesTheProject) {
  const fs::path folder = root_ / "shop";
  fs::create_directories(folder);
  ASSERT_TRUE(init_korvane(app_, *state_, folder.string() + "/"));
  // The scan is awaited under the same spelling that was passed to init_korvane, slash included.
  wait_for_repository_scan(folder.string() + "/");
  auto config = config::read_config_file(folder / ".korvane");
  ASSERT_TRUE(config) << config.error();
  ASSERT_TRUE(config->korvane.repo);
  EXPECT_EQ(config->korvane.repo->name, "shop");
}

TEST_F(InitKorvaneTest, WhatTheBuilderSetIsKept) {
  // Name and languages are set by hand, frameworks and test runner are not. Cargo.toml offers a
  // value for some of these, so the test can tell keeping from filling in.
  write(".korvane/config.yaml", "korvane:\n  version: '1'\n  repo:\n    name: Shop\n    languages:\n    - cobol\n");
  write(".korvane/project.md", "# Our profile\nwritten by hand\n");
  write("Cargo.toml", "[package]\nname = \"x\"\n");
  ASSERT_TRUE(init_korvane(app_, *state_, repo_.string()));
  wait_for_repository_scan(repo_);
  auto config = config::read_config_file(repo_ / ".korvane");
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->korvane.repo->name, "Shop");
  // "cobol" is neither replaced nor extended by what Cargo.toml suggests. The missing test runner
  // is filled in with "cargo-test", and frameworks stay unset because nothing was detected.
  EXPECT_EQ(config->korvane.repo->languages, (config::TextList{"cobol"}));
  EXPECT_EQ(config->korvane.repo->frameworks, std::nullopt);
  EXPECT_EQ(config->korvane.repo->test_runner, "cargo-test");
  EXPECT_EQ(read(".korvane/project.md"), "# Our profile\nwritten by hand\n");
}

// A .korvane folder cannot be created beneath a regular file. Only the start of the error is
// compared, as the rest depends on the system, and no project may be left open.
TEST_F(InitKorvaneTest, AFileCannotBecomeAProject) {
  worktree::testing::write_text(root_ / "a-file", "x");
  auto done = init_korvane(app_, *state_, (root_ / "a-file").string());
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("Failed to create .korvane/: ")) << done.error();
  EXPECT_EQ(open_root(), std::nullopt);
}

}  // namespace
}  // namespace korvane::commands::project::testing
