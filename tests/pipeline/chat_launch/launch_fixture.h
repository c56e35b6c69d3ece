// A project in a temporary folder with the application over it, the stand-in
// agent CLI (tests/tools/fake-claude) first on PATH as `claude`, and helpers to
// read what the stand-in was started with, to run git in the project, to set
// the session cap and to start the MCP server.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "echo_dispatcher.h"
#include "platform/process_values/process_values.h"
#include "mcp/server/start_mcp_server.h"
#include "platform/process.h"
#include "agents/pty/live_session.h"
#include "support/build_paths.h"
#include "support/scoped_env.h"
#include "git/worktree/git_fixture.h"

namespace korvane::chat_launch::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;

class AgentStartTest : public pty::testing::LiveSessionTest {
 protected:
  void SetUp() override {
    worktree::testing::isolate_git_environment();
    LiveSessionTest::SetUp();
    state_->services()->installed->context_drop_dir.set("/nonexistent/korvane-test-context");
    fs::create_directories(root_ / "bin");
    fs::create_symlink(fs::path(support::source_dir()) / "tests" / "tools" / "fake-claude", root_ / "bin" / "claude");
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    env("PATH", (root_ / "bin").string() + ":" + std::getenv("PATH"));
    env("HOME", (root_ / "home").string());
    env("XDG_RUNTIME_DIR", (root_ / "runtime").string());
    env("FAKE_CLAUDE_RECORD", record_file().string());
    env("FAKE_CLAUDE_STEPS", std::nullopt);
    env("FAKE_CLAUDE_VERSION", std::nullopt);
    env("FAKE_CLAUDE_VERSION_EXIT", std::nullopt);
    env("FAKE_CLAUDE_KNOWN_SESSIONS", std::nullopt);
  }
  void TearDown() override {
    if (server_) server_->stop();
    while (!env_.empty()) env_.pop_back();  // put back in reverse order
    LiveSessionTest::TearDown();
  }

  void env(std::string name, std::optional<std::string> value) {
    env_.push_back(std::make_unique<support::ScopedEnv>(std::move(name), std::move(value)));
  }
  void steps(const json& steps) { env("FAKE_CLAUDE_STEPS", steps.dump()); }

  fs::path record_file() const { return root_ / "record.json"; }
  bool recorded() const { return fs::exists(record_file()); }
  // What the latest stand-in was started with, once it has written it.
  json record() {
    EXPECT_TRUE(support::eventually([&] { return recorded(); }));
    return recorded() ? json::parse(support::read_text(record_file())) : json::object();
  }
  std::vector<std::string> argv() { return record()["argv"].get<std::vector<std::string>>(); }
  void forget_record() { fs::remove(record_file()); }

  // The value after `option` on the command line; none without the option.
  static std::optional<std::string> option(const std::vector<std::string>& args, const std::string& name) {
    auto found = std::find(args.begin(), args.end(), name);
    if (found == args.end() || found + 1 == args.end()) return std::nullopt;
    return *(found + 1);
  }
  static bool has(const std::vector<std::string>& args, const std::string& word) {
    return std::find(args.begin(), args.end(), word) != args.end();
  }

  // The agent session the start registered, kept for the end-of-test scan of its processes.
  std::shared_ptr<pty::PtySession> registered(const std::string& session_id) {
    auto found = state_->pty_manager.lock()->get_session(session_id);
    if (!found) return nullptr;
    spawned_.push_back(*found);
    return *found;
  }

  void git(const std::vector<std::string>& args) {
    auto ran = platform::run_process({.program = "git", .args = args, .working_dir = root_});
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran->success()) << ran->err;
  }
  // The project folder as a git repository on "main" with one commit.
  void make_repository() {
    git({"init", "-q", "-b", "main"});
    git({"config", "user.name", "Korvane Test"});
    git({"config", "user.email", "test@korvane.invalid"});
    git({"config", "commit.gpgsign", "false"});
    support::write_text(root_ / "README.md", "hello\n");
    git({"add", "README.md"});
    git({"commit", "-q", "-m", "initial"});
  }

  void set_session_cap(int cap) {
    support::write_text(root_ / ".korvane" / "config.yaml",
                        "korvane:\n  version: '1'\n  concurrency:\n    max_processes: " + std::to_string(cap) +
                            "\n    max_retries: 2\n");
  }

  // korvane's MCP server answering with `dispatcher` (the echo by default; the
  // application's own tools with mcp::app_mcp_dispatcher(app_)).
  void start_mcp_server(std::shared_ptr<mcp::McpDispatcher> dispatcher = nullptr) {
    mcp::ServerOptions options;
    options.dispatcher = dispatcher ? std::move(dispatcher) : std::make_shared<mcp::testing::EchoDispatcher>();
    auto started = mcp::start_app_mcp_server(*state_, std::move(options));
    ASSERT_TRUE(started) << started.error();
    server_ = *started;
  }

  std::vector<std::unique_ptr<support::ScopedEnv>> env_;
  std::shared_ptr<mcp::McpServer> server_;
};

}  // namespace korvane::chat_launch::testing
