// The catalogue's 73 tool names in their fixed order and the sets they belong to:
// agent or orchestrator tools, the per-stage context tools, the calls serialised
// per task, the stage-bound tools, the tools denied in chat sessions and the
// read-only hint. Names are compared whole, exactly and with letter case.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace korvane::mcp {

constexpr std::size_t kCatalogueSize = 73;
constexpr std::string_view kRequestApprovalTool = "korvane_request_approval";

enum class ToolSession { agent, orchestrator };

struct ToolRow {
  std::string_view name;
  ToolSession session;  // agent: the 60 an agent may see; orchestrator: the other 13
  bool read_only;       // the entry carries {"readOnlyHint": true}
  bool task_locked;     // serialised per task under the call's task_id (36 tools)
  bool chat_denied;     // denied to chat sessions (orchestrator tools included)
  bool stage_bound;     // an agent's call passes the stage-ownership guard first (14 tools)
};

// All 73 rows in catalogue order.
std::span<const ToolRow> tool_rows();
// The row of `name`, or null for a name the catalogue lacks.
const ToolRow* find_tool_row(std::string_view name);

// One of the 11 context tools, of which an agent session may call only its stage's.
bool is_context_tool(std::string_view name);
// The 36 write tools, the task-locked ones, whose calls under way hold back the
// sync orchestrator's artifact commits.
bool is_write_tool(std::string_view name);
bool takes_task_lock(std::string_view name);
bool is_stage_bound_tool(std::string_view name);
bool is_agent_tool(std::string_view name);

// The context tool a session of `stage` (a stage or job word) may use; none for
// no stage and for words it does not know.
std::optional<std::string_view> context_tool_for_stage(std::optional<std::string_view> stage);

}  // namespace korvane::mcp
