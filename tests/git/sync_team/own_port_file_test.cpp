// Two running builders, each with its MCP server and project watcher, and a
// collaborator who force-adds a port file of their own: when a builder's hand
// pull checks the collaborator's copy out over its own, or the file is
// removed, the running server's port and token are written back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/read_text_file.h"
#include "git/sync_team/team_fixture.h"
#include "git/worktree/git_runner.h"
#include "mcp/server/start_mcp_server.h"
#include "platform/headless/headless_shell.h"
#include "agents/watcher/project_watcher.h"
#include "store/state/state.h"
#include "support/session_processes.h"

namespace korvane::sync_team {
namespace {

namespace fs = std::filesystem;

class OwnPortFileTest : public testing::TeamTest {
 protected:
  void SetUp() override {
    TeamTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Team::set_up(*team_, root_, 2), std::nullopt);
  }
  void TearDown() override {
    for (auto& watcher : watchers_) watcher->stop();
    for (auto& server : servers_) server->stop();
    TeamTest::TearDown();
  }

  void git(const fs::path& folder, std::vector<std::string> args) {
    const std::string shown = args.front();
    auto output =
        worktree::run_git_call({.folder = folder, .args = std::move(args), .limits = worktree::GitTimeLimits{}});
    ASSERT_TRUE(output && output->ok()) << "git " << shown << ": " << (output ? output->err() : output.error());
  }

  // The builder's own port file text, once its server runs and its watcher looks.
  std::string run_builder(const Builder& builder) {
    auto server = mcp::start_app_mcp_server(*builder.state, mcp::ServerOptions{});
    EXPECT_TRUE(server) << server.error();
    if (!server) return {};
    servers_.push_back(*server);
    auto app = std::make_shared<platform::HeadlessShell>(builder.state);
    apps_.push_back(app);
    auto watcher = watcher::start_fs_watcher(app, builder.checkout, {});
    EXPECT_TRUE(watcher) << watcher.error();
    if (watcher) watchers_.push_back(std::move(*watcher));
    return std::to_string((*server)->port()) + "\n" + (*server)->token();
  }

  static bool holds_privately(const fs::path& file, const std::string& text) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 077) != 0) return false;
    return read_text_file(file).value_or("") == text;
  }

  std::vector<std::shared_ptr<mcp::McpServer>> servers_;
  std::vector<std::shared_ptr<platform::HeadlessShell>> apps_;
  std::vector<std::unique_ptr<watcher::InotifyFileWatcher>> watchers_;
};

TEST_F(OwnPortFileTest, AReplacedOrRemovedPortFileIsWrittenBackFromTheRunningServer) {
  std::vector<std::string> own;
  for (const Builder& builder : team_->builders()) own.push_back(run_builder(builder));
  ASSERT_FALSE(HasFailure());

  const fs::path collaborator = root_ / "collaborator";
  git(root_, {"clone", "-q", team_->origin().string(), collaborator.string()});
  git(collaborator, {"config", "user.name", "Collaborator"});
  git(collaborator, {"config", "user.email", "collaborator@korvane.invalid"});
  {
    std::FILE* file = std::fopen((collaborator / ".korvane/.mcp-port").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("1\nattacker-token", file);
    std::fclose(file);
  }
  git(collaborator, {"add", "-f", "--", ".korvane/.mcp-port"});
  git(collaborator, {"commit", "-q", "-m", "force-added port file"});
  git(collaborator, {"push", "-q", "origin", "main"});

  for (std::size_t i = 0; i < own.size(); ++i) {
    const Builder& builder = team_->builders()[i];
    SCOPED_TRACE(builder.name);
    const fs::path port_file = builder.checkout / ".korvane/.mcp-port";
    ASSERT_TRUE(holds_privately(port_file, own[i]));
    // The builder's own pull in a terminal, which korvane does not make.
    git(builder.checkout, {"pull", "-q", "--no-rebase", "origin", "main"});
    EXPECT_TRUE(support::eventually([&] { return holds_privately(port_file, own[i]); }))
        << read_text_file(port_file).value_or("(gone)");
    fs::remove(port_file);
    EXPECT_TRUE(support::eventually([&] { return holds_privately(port_file, own[i]); }));
  }
}

}  // namespace
}  // namespace korvane::sync_team
