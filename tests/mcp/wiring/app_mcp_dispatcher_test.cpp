// The dispatcher the application starts its server with lists the catalogue
// for each kind of caller and reaches the table for calls.
#include "mcp/wiring/app_mcp_dispatcher.h"

#include <gtest/gtest.h>

#include "mcp/tools/dispatch_fixture.h"

namespace korvane::mcp {
namespace {

// Each test builds its own dispatcher from the fixture's shell_ through app_mcp_dispatcher, so the
// assembled object is what gets checked. A listing depends on the caller handed in, while a call
// goes by tool name to a handler whose answer comes back as text. The catalogue and the handler
// table are also held against each other, because a tool can be listed without a handler behind
// it.
class AppMcpDispatcherTest : public testing::DispatchTest {};

TEST_F(AppMcpDispatcherTest, ListsTheCatalogueForEachKindOfCaller) {
  auto dispatcher = app_mcp_dispatcher(shell_);
  EXPECT_EQ(dispatcher->list_tools(testing::orchestrator_caller()).size(), 73u);
  Caller implementer;
  implementer.is_agent = true;
  implementer.stage = "implementation";
  EXPECT_EQ(dispatcher->list_tools(implementer).size(), 50u);
  // Only the stage is cleared and the caller stays an agent, which makes the list one shorter: 49
  // instead of 50.
  implementer.stage.reset();
  EXPECT_EQ(dispatcher->list_tools(implementer).size(), 49u);
}

TEST_F(AppMcpDispatcherTest, CallsReachTheTable) {
  auto dispatcher = std::dynamic_pointer_cast<AppDispatcher>(app_mcp_dispatcher(shell_));
  ASSERT_TRUE(dispatcher);
  EXPECT_EQ(testing::text_of(call_now(dispatcher, "korvane_nonsense", nlohmann::json::object())),
            "error: Tool not implemented: korvane_nonsense");
  EXPECT_EQ(write_count(), 0u);
  EXPECT_EQ(testing::text_of(call_now(dispatcher, "korvane_validate_mermaid_diagram", {{"source", "  "}})),
            "VALID: empty or whitespace-only source is treated as no diagram (no-op).");
  EXPECT_EQ(testing::text_of(call_now(dispatcher, "korvane_fetch_external_issue",
                                      {{"source_system", "github-issues"}, {"source_id", "--web"}})),
            "error: Invalid source_id: an issue id must not begin with \"-\"");
}

TEST_F(AppMcpDispatcherTest, EveryCataloguedToolHasAHandler) {
  auto dispatcher = app_mcp_dispatcher(shell_);
  const ToolTable table = app_tool_table();
  // Walks the longest of the three lists counted above, the orchestrator's 73 tools, and names
  // each one that lacks a handler.
  for (const auto& tool : dispatcher->list_tools(testing::orchestrator_caller()))
    EXPECT_TRUE(table.contains(tool.name)) << tool.name << " answers \"Tool not implemented\"";
}

TEST_F(AppMcpDispatcherTest, ResourcesAreListedAndReadFromTheOpenProject) {
  auto dispatcher = app_mcp_dispatcher(shell_);
  EXPECT_EQ(dispatcher->list_resources().size(), 6u);
  // Written after the dispatcher is built, so the text has to be picked up at read time.
  support::write_text(project_.path() / ".korvane" / "config.yaml", "project: demo\n");
  auto config = dispatcher->read_resource("korvane://config", testing::orchestrator_caller());
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->text, "project: demo\n");
}

}  // namespace
}  // namespace korvane::mcp
