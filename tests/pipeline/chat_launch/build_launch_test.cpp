// Build starts with the stand-in agent CLI in a real repository: the build's
// own worktree made once and then reused without git, the agent's mode and
// denied tools, the id checks, the cap, and the event.
#include "pipeline/chat_launch/chat_launch.h"

#include "pipeline/chat_launch/denied_tools.h"
#include "launch_fixture.h"
#include "git/worktree/git_runner.h"

namespace korvane::chat_launch {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::AgentStartTest;

class BuildLaunch : public AgentStartTest {
 protected:
  void SetUp() override {
    AgentStartTest::SetUp();
    make_repository();
  }
  fs::path worktree_of(const std::string& id) const { return root_ / ".korvane-worktrees" / id; }
};

TEST_F(BuildLaunch, TheFirstStartMakesTheWorktreeAndTheNextReusesItWithoutGit) {
  start_mcp_server();
  auto first = launch_build_session(app_, *state_, "b1", std::nullopt);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->build_id, "b1");
  const auto first_session = registered(first->session_id);
  ASSERT_NE(first_session, nullptr);
  ASSERT_TRUE(fs::is_directory(worktree_of("b1")));
  EXPECT_EQ(fs::path(record()["cwd"].get<std::string>()), worktree_of("b1"));

  auto args = argv();
  EXPECT_EQ(option(args, "--permission-mode"), "bypassPermissions");
  EXPECT_EQ(option(args, "--max-turns"), "200");
  std::string orchestration;
  for (const auto& name : orchestration_denied_tools()) orchestration += (orchestration.empty() ? "" : ",") + name;
  EXPECT_EQ(option(args, "--disallowedTools"), orchestration);
  EXPECT_FALSE(has(args, "--model"));
  EXPECT_FALSE(has(args, "-p"));
  EXPECT_EQ(args.at(2), "");  // no first message: the builder types it
  EXPECT_TRUE(record()["mcpConfig"]["mcpServers"]["korvane"]["url"].get<std::string>().ends_with("stage=build"));
  ASSERT_EQ(emitted("korvane:build-started").size(), 1u);
  EXPECT_EQ(emitted("korvane:build-started")[0], (json{{"buildId", "b1"}, {"sessionId", first->session_id}}));

  // The builder's edits in the worktree survive a second start once the first session is over.
  // The session kept at its start: a quick agent may have ended and left the manager already.
  pty::stop_session(*first_session);
  support::write_text(worktree_of("b1") / "notes.txt", "work in progress\n");
  forget_record();
  env("FAKE_CLAUDE_KNOWN_SESSIONS", "conv-1");
  std::optional<Result<agent_sessions::BuildStartResult>> second;
  {
    worktree::testing::GitCallRecorder git_calls;
    second = launch_build_session(app_, *state_, "b1", std::string(" conv-1 "));
    EXPECT_TRUE(git_calls.calls().empty());
  }
  ASSERT_TRUE(*second) << second->error();
  registered((*second)->session_id);
  EXPECT_NE((*second)->session_id, first->session_id);
  EXPECT_EQ(option(argv(), "--resume"), "conv-1");
  EXPECT_EQ(support::read_text(worktree_of("b1") / "notes.txt"), "work in progress\n");
  EXPECT_EQ(emitted("korvane:build-started").size(), 2u);
}

TEST_F(BuildLaunch, IdsThatAreBlankOrLeaveTheWorktreesFolderAreRefused) {
  struct Case {
    std::string id;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"   ", "build_id must not be empty"}, {"a/b", "invalid build_id: a/b"},
      {"a\\b", "invalid build_id: a\\b"},    {"..", "invalid build_id: .."},
      {"b..1", "invalid build_id: b..1"},    {std::string("b\0x", 3), std::string("invalid build_id: b\0x", 21)},
  };
  for (const auto& c : cases) {
    auto refused = launch_build_session(app_, *state_, c.id, std::nullopt);
    ASSERT_FALSE(refused) << c.id;
    EXPECT_EQ(refused.error(), c.error);
  }
  auto bad_resume = launch_build_session(app_, *state_, "b1", std::string("-x;y"));
  ASSERT_FALSE(bad_resume);
  EXPECT_TRUE(bad_resume.error().starts_with("Invalid resume session id")) << bad_resume.error();
  EXPECT_FALSE(fs::exists(root_ / ".korvane-worktrees"));
  EXPECT_FALSE(recorded());
}

TEST_F(BuildLaunch, AtTheCapNeitherWorktreeNorAgentIsMade) {
  set_session_cap(2);
  add_session("s-1", "implementation");
  add_session("s-2", "build", "b0");
  auto refused = launch_build_session(app_, *state_, "b1", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Concurrency limit reached: 2/2 sessions active. Wait for a session to complete or abort one first.");
  EXPECT_FALSE(fs::exists(worktree_of("b1")));
  EXPECT_FALSE(recorded());
  EXPECT_TRUE(emitted("korvane:build-started").empty());
}

TEST_F(BuildLaunch, AWorktreeThatCannotBeHadEndsTheStart) {
  // The id names the worktree's folder and branch, so it follows the task id rule.
  auto refused = launch_build_session(app_, *state_, " b1 ", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Invalid task ID:  b1 ");
  EXPECT_FALSE(fs::exists(worktree_of(" b1 ")));

  // A link in place of the worktree would have the agent work wherever it points.
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(root_ / ".korvane-worktrees");
  fs::create_directory_symlink(elsewhere, worktree_of("b2"));
  refused = launch_build_session(app_, *state_, "b2", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Worktree of task b2 refused: " + worktree_of("b2").string() + " is a symbolic link");
  EXPECT_FALSE(recorded());
}

}  // namespace
}  // namespace korvane::chat_launch
