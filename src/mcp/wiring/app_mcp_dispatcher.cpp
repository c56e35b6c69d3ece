// Puts the tool modules together behind the dispatcher.
#include "mcp/wiring/app_mcp_dispatcher.h"

#include "mcp/approvals/approval_tools.h"
#include "mcp/architecture_intel/architecture_intel_tool.h"
#include "mcp/backlog_tools/backlog_tools.h"
#include "mcp/catalogue/tool_listing.h"
#include "mcp/chat_tools/chat_tools.h"
#include "mcp/content/content_tools.h"
#include "mcp/discussions/discussion_tools.h"
#include "mcp/context_tools/context_tools.h"
#include "mcp/external_issue/fetch_external_issue.h"
#include "mcp/loop_back/loop_back_tool.h"
#include "mcp/manual_tests/manual_tests.h"
#include "mcp/memory_feedback/memory_feedback_tools.h"
#include "mcp/memory_tool/memory_tool.h"
#include "mcp/phases/phase_tools.h"
#include "mcp/progress/progress_tools.h"
#include "mcp/resources/read_resource.h"
#include "mcp/resources/resource_catalogue.h"
#include "mcp/review_handoff/request_review_tool.h"
#include "mcp/review_tools/review_tools.h"
#include "mcp/status_queries/status_queries.h"
#include "mcp/task_tools/task_tools.h"
#include "mcp/tools/agent_call_checks.h"
#include "mcp/tools/app_dispatcher.h"
#include "mcp/tools/tool_table.h"
#include "mcp/waiting/waiting_tools.h"
#include "mcp/worktree_tools/worktree_tools.h"
#include "store/state/state.h"

namespace korvane::mcp {

ToolTable app_tool_table() {
  ToolTable table = build_tool_table();
  add_waiting_tools(table);
  add_external_issue_tool(table);
  add_content_tools(table);
  add_backlog_tools(table);
  add_review_tools(table);
  add_memory_feedback_tools(table);
  add_manual_tests_tool(table);
  add_task_tools(table);
  add_phase_tools(table);
  add_memory_tool(table);
  add_approval_tools(table);
  add_progress_tools(table);
  add_status_query_tools(table);
  add_request_review_tool(table);
  add_architecture_intel_tool(table);
  add_loop_back_tool(table);
  add_discussion_tools(table);
  add_worktree_tools(table);
  add_chat_tools(table);
  add_context_tools(table);
  return table;
}

std::shared_ptr<McpDispatcher> app_mcp_dispatcher(const platform::AppHandlePtr& app) {
  ToolTable table = app_tool_table();
  AppDispatcherParts parts;
  parts.list_tools = [](const Caller& caller) { return list_tools_for(caller); };
  parts.tools_list_text = [](const Caller& caller) { return kept_tools_list_text(caller); };
  parts.list_resources = [] { return list_mcp_resources(); };
  // A task's documents answer an agent only for its own task, as its tools do.
  parts.read_resource = [](const platform::AppHandlePtr& handle, std::string_view uri,
                           const Caller& caller) -> Result<McpContent> {
    if (auto task_id = resource_task_id(uri))
      if (auto refusal = task_access_refusal(caller.access, "resources/read", *task_id)) return fail(*refusal);
    auto state = handle ? handle->state<state::AppState>() : nullptr;
    if (!state) return fail(std::string(kNoApplicationState));
    return read_mcp_resource(*state, uri);
  };
  return std::make_shared<AppDispatcher>(app, std::move(table), std::move(parts));
}

}  // namespace korvane::mcp
