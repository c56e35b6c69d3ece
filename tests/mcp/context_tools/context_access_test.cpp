// Which session may call which context tool, through the real server: an agent
// only its own kind's (the map compares exact text), a session that is no
// agent every one, and every session the epic context.
#include <algorithm>

#include "context_fixture.h"
#include "agents/mcp_config/tool_sets.h"
#include "pipeline/stage_prompt/stage_context.h"

namespace korvane::mcp::testing {
namespace {

// Opens sessions of different kinds and compares what each may call with what tools/list shows it.
// A session's stage comes from its token when the token was issued to an agent, and from the
// address when it uses the server's own token, so the tests change the two separately. These names
// are the tools bound to one kind of agent; the epic tool is left out because it is open to all of
// these sessions.
const std::vector<std::string> kMappedContextTools = {
    "korvane_get_stage_context",           "korvane_get_chat_context",
    "korvane_get_review_context",          "korvane_get_consolidation_context",
    "korvane_get_review_planner_context",  "korvane_get_task_suggestions_context",
    "korvane_get_backlog_context",         "korvane_get_curator_context",
    "korvane_get_ops_rules_context",       "korvane_get_design_system_context",
    "korvane_get_project_profile_context",
};

// Arguments every mapped tool accepts.
const json kAnyArguments = {
    {"task_id", "task-one"}, {"chat_id", "c1"}, {"review_id", "r1"}, {"grooming_id", "bli-a-1"}, {"epic", "auth"}};

class ContextAccess : public ContextToolsTest {
 protected:
  // Built from the temporary project's path, since the answer names the root and that differs
  // between runs.
  std::string design_system_text() const {
    return "Scan the project at " + project_.path().string() +
           " and extract its design system. Produce .korvane/design-system/design-system.md and "
           ".korvane/design-system/design-tokens.json. Follow the instructions in your system prompt.";
  }
};

TEST_F(ContextAccess, AnAgentReachesOnlyTheContextToolOfItsOwnStage) {
  make_task("task-one", "implementation");
  connect_as("implementation", "task-one", "implementer");
  // The chat id is present and well formed, so the refusal can only come from the session's stage.
  EXPECT_EQ(call("korvane_get_chat_context", {{"chat_id", "c1"}}),
            error(context_refusal("korvane_get_chat_context", "implementation")));
  // Its own tool runs the stage context builder, whose answer comes back unchanged.
  const auto built = stage_prompt::build_stage_context(*state_, project_.path(), "task-one", "implementation");
  // The builder may succeed or fail on this small task; the tool has to give the same text either
  // way, with the error flag to match.
  EXPECT_EQ(call("korvane_get_stage_context", {{"task_id", "task-one"}}), built ? ok(*built) : error(built.error()));

  // The token's stage counts, whatever the agent puts in its address.
  auto token = server_->agent_tokens()->issue({"task-one", "implementation", "implementer"});
  ASSERT_TRUE(token);
  // The token is kept in agent_token_ as well as handed to the new client, because the fixture's
  // own requests, such as the one for tools/list, send that member.
  agent_token_ = "Bearer " + *token;
  client_ = std::make_unique<SseClient>(server_->port(), "role=agent&stage=design-system-extraction", agent_token_);
  // The address asks for exactly the stage this tool belongs to, yet the refusal names
  // implementation, the stage in the token.
  EXPECT_EQ(call("korvane_get_design_system_context", json::object()),
            error(context_refusal("korvane_get_design_system_context", "implementation")));
}

TEST_F(ContextAccess, StageWordsAreComparedExactlyAndNoStageIsNamedNone) {
  // Only the capital letter sets this apart from a lower-case word, and the refusal repeats it as
  // written.
  connect_with_query("role=agent&stage=Review");
  for (const auto& tool : kMappedContextTools) {
    SCOPED_TRACE(tool);
    EXPECT_EQ(call(tool, kAnyArguments), error(context_refusal(tool, "Review")));
  }
  // With the agent role but no stage, the session still counts as an agent and is refused under
  // the name (none).
  connect_with_query("role=agent");
  EXPECT_EQ(call("korvane_get_stage_context", kAnyArguments),
            error(context_refusal("korvane_get_stage_context", "(none)")));
  // This token was issued without a task or a stage. The address says chat, but that does not fill
  // the gap, so even the chat tool is refused.
  auto token = server_->agent_tokens()->issue({std::nullopt, std::nullopt, "scanner"});
  ASSERT_TRUE(token);
  agent_token_ = "Bearer " + *token;
  client_ = std::make_unique<SseClient>(server_->port(), "role=agent&stage=chat", agent_token_);
  EXPECT_EQ(call("korvane_get_chat_context", kAnyArguments),
            error(context_refusal("korvane_get_chat_context", "(none)")));

  // Back on the server's own token, the stage in the address does count and opens the matching
  // tool.
  connect_with_query("role=agent&stage=design-system-extraction");
  EXPECT_EQ(call("korvane_get_design_system_context", json::object()), ok(design_system_text()));
}

TEST_F(ContextAccess, ASessionThatIsNoAgentCallsEveryContextToolAndAnyoneTheEpicContext) {
  connect_with_query("");
  EXPECT_EQ(call("korvane_get_design_system_context", json::object()), ok(design_system_text()));
  for (const auto& tool : kMappedContextTools) {
    SCOPED_TRACE(tool);
    // Only the access refusal is ruled out. The ids belong to nothing stored here, so a tool may
    // still fail for another reason.
    EXPECT_FALSE(call(tool, kAnyArguments).text.starts_with("Context-tool access denied"));
  }

  // No backlog item was stored, and an epic without items is a success with an empty list, not an
  // error.
  const ToolAnswer empty_epic = ok("{\n  \"epic\": \"auth\",\n  \"items\": []\n}");
  EXPECT_EQ(call("korvane_get_epic_context", {{"epic", "auth"}}), empty_epic);
  connect_with_query("role=agent");
  EXPECT_EQ(call("korvane_get_epic_context", {{"epic", "auth"}}), empty_epic);
  connect_as("review-run");
  EXPECT_EQ(call("korvane_get_epic_context", {{"epic", "auth"}}), empty_epic);
}

TEST_F(ContextAccess, ToolListShowsAnAgentOnlyItsOwnContextToolBesideTheEpicContext) {
  auto context_tools_of = [](const std::vector<std::string>& names) {
    std::vector<std::string> shown;
    for (const auto& name : names)
      if (is_context_tool(name) || name == "korvane_get_epic_context") shown.push_back(name);
    // Sorted so that the order in which the server lists its tools does not matter.
    std::sort(shown.begin(), shown.end());
    return shown;
  };
  connect_as("review-run");
  EXPECT_EQ(context_tools_of(listed_tools()),
            (std::vector<std::string>{"korvane_get_epic_context", "korvane_get_review_context"}));
  connect_with_query("role=agent&stage=Review");
  // A stage word that matches no tool also hides the mapped tools from the list, in line with the
  // refusals such a session gets when it calls them.
  EXPECT_EQ(context_tools_of(listed_tools()), (std::vector<std::string>{"korvane_get_epic_context"}));
  connect_with_query("");
  // The eleven mapped tools and the epic tool. A tool added to the map changes this number and
  // belongs in kMappedContextTools too.
  EXPECT_EQ(context_tools_of(listed_tools()).size(), 12u);
}

}  // namespace
}  // namespace korvane::mcp::testing
