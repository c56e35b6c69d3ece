// The tools/list filter: the orchestrating client sees all 73 tools; an agent
// sees the agent tools with only its own stage's context tool, in catalogue order.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "mcp/catalogue/tool_catalogue.h"
#include "mcp/catalogue/tool_listing.h"
#include "agents/mcp_config/tool_sets.h"

namespace korvane::mcp {
namespace {

// Keeps list order and duplicates, so comparing two results checks position and count as well as
// membership.
std::vector<std::string> names_of(const std::vector<McpToolDefinition>& tools) {
  std::vector<std::string> names;
  for (const auto& tool : tools) names.push_back(tool.name);
  return names;
}

// Passing nullopt gives an agent with no stage at all, which is a different input from an agent
// whose stage is the empty string; the cases below use both.
Caller agent(std::optional<std::string> stage) {
  Caller caller;
  caller.is_agent = true;
  caller.stage = std::move(stage);
  return caller;
}

// True when `part` is `whole` with entries left out, the rest in the same order.
bool keeps_order(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  // The search resumes just after the last match. With whole {a, b, c}, the part {a, c} passes,
  // but {c, a} fails because a is then sought only after c. A name repeated in part needs as many
  // entries in whole. An empty part passes, so callers must check the size too.
  auto at = whole.begin();
  for (const auto& name : part) {
    at = std::find(at, whole.end(), name);
    if (at == whole.end()) return false;
    ++at;
  }
  return true;
}

TEST(ToolListing, AClientThatIsNoAgentGetsTheWholeCatalogue) {
  const auto catalogue = names_of(build_tool_catalogue());
  Caller orchestrator;
  EXPECT_EQ(names_of(list_tools_for(orchestrator)), catalogue);
  orchestrator.stage = "implementation";  // a stage without the agent role changes nothing
  EXPECT_EQ(names_of(list_tools_for(orchestrator)), catalogue);
  // Both comparisons above would still hold if a tool vanished from the catalogue itself, so the
  // count is pinned separately.
  EXPECT_EQ(catalogue.size(), 73u);
}

TEST(ToolListing, AnAgentSeesTheAgentToolsAndOnlyItsOwnContextTool) {
  struct Case {
    std::optional<std::string> stage;
    // Without a value, the stage must get no context tool; this one field decides both the
    // expected size and the expected list.
    std::optional<std::string> context_tool;
  };
  // The first six stages share one context tool and the next ten have one each. The remaining rows
  // must match no stage, even when the text is a context tool's own name.
  const Case cases[] = {
      {"scope", "korvane_get_stage_context"},
      {"design", "korvane_get_stage_context"},
      {"architecture", "korvane_get_stage_context"},
      {"implementation", "korvane_get_stage_context"},
      {"review", "korvane_get_stage_context"},
      {"release", "korvane_get_stage_context"},
      {"chat", "korvane_get_chat_context"},
      {"consolidation", "korvane_get_consolidation_context"},
      {"design-system-extraction", "korvane_get_design_system_context"},
      {"project-profile-extraction", "korvane_get_project_profile_context"},
      {"ops-rules-extraction", "korvane_get_ops_rules_context"},
      {"task-suggestion", "korvane_get_task_suggestions_context"},
      {"backlog-groomer", "korvane_get_backlog_context"},
      {"matrix-curation", "korvane_get_curator_context"},
      {"review-run", "korvane_get_review_context"},
      {"review-planner", "korvane_get_review_planner_context"},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"Implementation", std::nullopt},  // names are compared with letter case
      {"build", std::nullopt},
      {"korvane_get_stage_context", std::nullopt},
  };
  const auto catalogue = names_of(build_tool_catalogue());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage.value_or("(none)"));
    const auto listed = names_of(list_tools_for(agent(c.stage)));
    // Agents have 49 tools in common, and a matching stage adds exactly one: 49 + 1 = 50.
    EXPECT_EQ(listed.size(), c.context_tool ? 50u : 49u);
    EXPECT_TRUE(keeps_order(listed, catalogue)) << "catalogue order";
    // Comparing the whole collected list catches a wrong or second context tool, which the size
    // alone could miss if another tool were lost.
    std::vector<std::string> context_tools;
    for (const auto& name : listed) {
      EXPECT_TRUE(is_agent_tool(name)) << name << " is not for agents";
      if (is_context_tool(name)) context_tools.push_back(name);
    }
    EXPECT_EQ(context_tools, c.context_tool ? std::vector<std::string>{*c.context_tool} : std::vector<std::string>{});
    EXPECT_NE(std::find(listed.begin(), listed.end(), "korvane_get_epic_context"), listed.end())
        << "the epic context is not a gated context tool";
  }
}

TEST(ToolListing, TheFilterAdmitsNoToolOutsideTheContextToolsAndLeavesEntriesUnchanged) {
  const auto catalogue = build_tool_catalogue();
  // The filter takes a tool name here, not a stage. The epic context is already among the 49, so
  // naming it must not list it twice.
  for (const char* allowed : {"korvane_list_tasks", "korvane_get_epic_context", "korvane_no_such_tool"}) {
    SCOPED_TRACE(allowed);
    const auto listed = names_of(filter_agent_tools(catalogue, allowed));
    EXPECT_EQ(listed.size(), 49u);
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "korvane_list_tasks"), listed.end());
  }
  const auto filtered = filter_agent_tools(catalogue, "korvane_get_review_context");
  for (const auto& tool : filtered) {
    const auto original = std::find_if(catalogue.begin(), catalogue.end(),
                                       [&](const McpToolDefinition& entry) { return entry.name == tool.name; });
    // Fatal on purpose: the next line dereferences the iterator, which must not be the end.
    ASSERT_NE(original, catalogue.end());
    // Entries were paired by name alone, so this compares the rest of what to_ordered gives for
    // them.
    EXPECT_EQ(to_ordered(tool), to_ordered(*original)) << tool.name;
  }
}

}  // namespace
}  // namespace korvane::mcp
