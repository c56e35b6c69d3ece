// Chat starts with the stand-in agent CLI: where and how the chat agent runs,
// the resume id rule, the cap, and the event; and that the denied-tool list
// covers exactly the tools the tool catalogue keeps from chats.
#include "pipeline/chat_launch/chat_launch.h"

#include <set>

#include "base/utf8.h"
#include "pipeline/chat_launch/denied_tools.h"
#include "launch_fixture.h"
#include "agents/mcp_config/tool_sets.h"

namespace korvane::chat_launch {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::AgentStartTest;

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

class ChatLaunch : public AgentStartTest {};

TEST_F(ChatLaunch, AFreshChatRunsInTheMainCheckoutInPlanModeWithItsDeniedTools) {
  start_mcp_server();
  auto started = launch_chat_session(app_, *state_, " c1 ", std::nullopt);
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(started->chat_id, " c1 ");
  auto session = registered(started->session_id);

  const auto args = argv();
  EXPECT_EQ(option(args, "--permission-mode"), "plan");
  EXPECT_EQ(option(args, "--max-turns"), "200");
  EXPECT_EQ(option(args, "--disallowedTools"), joined(chat_denied_tools()));
  EXPECT_TRUE(option(args, "--session-id"));
  EXPECT_FALSE(has(args, "--resume"));
  EXPECT_FALSE(has(args, "-p"));
  EXPECT_TRUE(has(args, "--mcp-config"));
  EXPECT_EQ(fs::path(record()["cwd"].get<std::string>()), root_);
  // The id is used as given, spaces and all, in the first message and as the owner.
  const std::string first_message = args.at(2);
  EXPECT_NE(first_message.find("chat_id:  c1 \n"), std::string::npos) << first_message;
  EXPECT_NE(first_message.find("`korvane_get_chat_context` tool with `chat_id=\" c1 \"`"), std::string::npos);
  EXPECT_TRUE(record()["mcpConfig"]["mcpServers"]["korvane"]["url"].get<std::string>().ends_with("stage=chat"));

  const auto events = emitted("korvane:chat-started");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (json{{"chatId", " c1 "}, {"sessionId", started->session_id}}));
  if (session) {
    EXPECT_EQ(session->task_id(), " c1 ");
    EXPECT_EQ(session->stage(), "chat");
  }
}

TEST_F(ChatLaunch, AResumeIdIsTrimmedAndABlankOneStartsAFreshChat) {
  env("FAKE_CLAUDE_KNOWN_SESSIONS", "conv-7");
  auto resumed = launch_chat_session(app_, *state_, "c1", std::string("  conv-7 \t"));
  ASSERT_TRUE(resumed) << resumed.error();
  const auto first = registered(resumed->session_id);
  ASSERT_NE(first, nullptr);
  auto args = argv();
  EXPECT_EQ(option(args, "--resume"), "conv-7");
  EXPECT_TRUE(args.at(2).starts_with("## Chat Session (resumed)\n\nchat_id: c1\n\n")) << args.at(2);
  // Without an MCP server the chat starts all the same, with no MCP configuration.
  EXPECT_FALSE(has(args, "--mcp-config"));

  // A live chat would be reused; this one is over before the next start. The session is the one
  // kept at its start: a quick agent may have ended and left the manager already.
  pty::stop_session(*first);
  forget_record();
  auto fresh = launch_chat_session(app_, *state_, "c1", std::string("   "));
  ASSERT_TRUE(fresh) << fresh.error();
  registered(fresh->session_id);
  args = argv();
  EXPECT_FALSE(has(args, "--resume"));
  EXPECT_TRUE(option(args, "--session-id"));
  EXPECT_TRUE(args.at(2).starts_with("## Chat Session\n\nchat_id: c1\n\n")) << args.at(2);
}

TEST_F(ChatLaunch, RefusalsSpawnNothing) {
  struct Case {
    std::string chat_id;
    std::optional<std::string> resume;
    std::string error;
  };
  const std::string bad_resume = "Invalid resume session id: it must be 1 to 128 letters, digits, '_' or '-'";
  const std::vector<Case> cases = {
      {" \t ", std::nullopt, "chat_id must not be empty"},
      {"c1", "../../x", bad_resume},
      {"c1", "conv 7", bad_resume},
      {"c1", "conv;rm", bad_resume},
      {"c1", std::string(129, 'a'), bad_resume},
  };
  for (const auto& c : cases) {
    auto refused = launch_chat_session(app_, *state_, c.chat_id, c.resume);
    ASSERT_FALSE(refused) << c.chat_id << " / " << c.resume.value_or("(none)");
    EXPECT_EQ(refused.error(), c.error);
  }
  EXPECT_FALSE(recorded());
  EXPECT_TRUE(emitted("korvane:chat-started").empty());
  EXPECT_TRUE(state_->pty_manager.lock()->sessions().empty());
}

TEST_F(ChatLaunch, TheCapCountsEveryLiveSessionAndRefusesBeforeSpawning) {
  set_session_cap(3);
  add_session("s-1", "implementation");
  add_session("s-2", "chat", "other-chat");
  add_session("s-3", "run");
  auto refused = launch_chat_session(app_, *state_, "c1", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Concurrency limit reached: 3/3 sessions active. Wait for a session to complete or abort one first.");
  EXPECT_FALSE(recorded());

  // A stopped session no longer counts.
  pty::stop_session(**state_->pty_manager.lock()->get_session("s-3"));
  auto started = launch_chat_session(app_, *state_, "c1", std::nullopt);
  ASSERT_TRUE(started) << started.error();
  registered(started->session_id);
}

TEST(ChatDeniedTools, TheCliToolsFirstThenExactlyTheToolsTheCatalogueKeepsFromChats) {
  const auto names = chat_denied_tools();
  ASSERT_GE(names.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
            (std::vector<std::string>{"Edit", "Write", "NotebookEdit", "Bash", "Task", "ExitPlanMode"}));
  std::set<std::string> listed;
  for (auto name = names.begin() + 6; name != names.end(); ++name) {
    ASSERT_TRUE(name->starts_with(kMcpToolPrefix)) << *name;
    EXPECT_TRUE(listed.insert(name->substr(kMcpToolPrefix.size())).second) << "twice: " << *name;
  }
  std::set<std::string> denied_by_catalogue;
  std::set<std::string> orchestrator_tools;
  for (const auto& row : mcp::tool_rows()) {
    if (row.chat_denied) denied_by_catalogue.insert(std::string(row.name));
    if (row.session == mcp::ToolSession::orchestrator) orchestrator_tools.insert(std::string(row.name));
  }
  EXPECT_EQ(listed, denied_by_catalogue);

  std::set<std::string> orchestration;
  for (const auto& name : orchestration_denied_tools()) orchestration.insert(name.substr(kMcpToolPrefix.size()));
  EXPECT_EQ(orchestration, orchestrator_tools);
  // The pipeline tools come right after the agent CLI's own, in the same order for both lists.
  const auto builds = orchestration_denied_tools();
  EXPECT_TRUE(std::equal(builds.begin(), builds.end(), names.begin() + 6));
}

}  // namespace
}  // namespace korvane::chat_launch
