// The denied-tool lists of chats and builds.
#include "pipeline/chat_launch/denied_tools.h"

#include <array>

namespace korvane::chat_launch {
namespace {

// These are the agent CLI's own tools, so they are passed without the MCP prefix. The chat starts
// in permission mode "plan", and denying ExitPlanMode keeps the agent from ending that mode
// itself.
constexpr std::array<std::string_view, 6> kChatCliTools{"Edit", "Write", "NotebookEdit",
                                                        "Bash", "Task",  "ExitPlanMode"};

// Both chats and builds are denied these, so a name added here is taken from both. The size must
// be changed with the list: too small a number does not compile, while too large a one leaves
// empty entries that become the bare prefix "mcp__korvane__".
constexpr std::array<std::string_view, 13> kOrchestrationTools{
    "korvane_list_tasks",         "korvane_read_task",   "korvane_create_task", "korvane_get_stage_status",
    "korvane_advance_stage",      "korvane_start_stage", "korvane_approve",     "korvane_request_changes",
    "korvane_get_project_status", "korvane_cancel_task", "korvane_delete_task", "korvane_complete_task",
    "korvane_read_agent_log"};

// Only chats are denied these; a build keeps them. Tools that the chat's first message asks for,
// such as korvane_record_insight, korvane_set_chat_title and korvane_get_chat_context, must stay
// out of this list and the one above, or the agent could not follow its instructions. The array
// size follows the same rule as above.
constexpr std::array<std::string_view, 37> kPipelineAgentTools{"korvane_update_scope",
                                                               "korvane_update_stage_content",
                                                               "korvane_update_architecture_intel",
                                                               "korvane_submit_review",
                                                               "korvane_request_phase_approval",
                                                               "korvane_request_review",
                                                               "korvane_revision_complete",
                                                               "korvane_phase_complete",
                                                               "korvane_loop_back_to_implementation",
                                                               "korvane_remember",
                                                               "korvane_memory_feedback",
                                                               "korvane_log_decision",
                                                               "korvane_set_workflow",
                                                               "korvane_link_issue",
                                                               "korvane_unlink_issue",
                                                               "korvane_resolve_worktree_drift",
                                                               "korvane_sync_worktree",
                                                               "korvane_merge_conflict_resolved",
                                                               "korvane_consolidation_complete",
                                                               "korvane_amend_phase_plan",
                                                               "korvane_flag_scope_change",
                                                               "korvane_submit_manual_tests",
                                                               "korvane_report_progress",
                                                               "korvane_report_test_results",
                                                               "korvane_request_approval",
                                                               "korvane_approve_section",
                                                               "korvane_complete_grooming",
                                                               "korvane_update_backlog_item",
                                                               "korvane_add_discussion",
                                                               "korvane_resolve_discussion",
                                                               "korvane_submit_scope_questions",
                                                               "korvane_submit_taxonomy",
                                                               "korvane_report_finding",
                                                               "korvane_report_validation_outcome",
                                                               "korvane_complete_review_run",
                                                               "korvane_submit_review_plan",
                                                               "korvane_submit_review_report"};

// Adds the names after those already present, keeping the array's order. The tool's own "korvane_"
// stays behind the prefix: "korvane_list_tasks" becomes "mcp__korvane__korvane_list_tasks". The
// size is a template parameter so that arrays of different lengths can share this code.
template <std::size_t N>
void append_mcp_names(std::vector<std::string>& names, const std::array<std::string_view, N>& tools) {
  for (std::string_view tool : tools) names.push_back(std::string(kMcpToolPrefix) + std::string(tool));
}

}  // namespace

// No CLI tool is listed, so a build can still edit files and run commands in its worktree. The
// korvane_set_build_status and korvane_set_build_title tools its system prompt requires are not
// denied either.
std::vector<std::string> orchestration_denied_tools() {
  std::vector<std::string> names;
  append_mcp_names(names, kOrchestrationTools);
  return names;
}

// The result has 6 + 13 + 37 = 56 names, in that order. The three arrays share no name, and
// nothing here removes duplicates, so a tool added to two of them would be listed twice.
std::vector<std::string> chat_denied_tools() {
  std::vector<std::string> names(kChatCliTools.begin(), kChatCliTools.end());
  append_mcp_names(names, kOrchestrationTools);
  append_mcp_names(names, kPipelineAgentTools);
  return names;
}

}  // namespace korvane::chat_launch
