// The named tool sets of the catalogue, one row per tool in catalogue order:
// who sees a tool, who may call it, which calls are serialised per task.
#include "agents/mcp_config/tool_sets.h"

#include <algorithm>
#include <array>

namespace korvane::mcp {
namespace {

using enum ToolSession;

// name, session set, read-only hint, serialised per task, denied in chat sessions, stage-bound
constexpr std::array<ToolRow, kCatalogueSize> kRows{{
    {"korvane_report_progress", agent, false, true, true, false},
    {"korvane_phase_complete", agent, false, true, true, true},
    {"korvane_report_test_results", agent, false, true, true, false},
    {"korvane_request_approval", agent, false, false, true, false},
    {"korvane_flag_scope_change", agent, false, true, true, true},
    {"korvane_log_decision", agent, false, true, true, true},
    {"korvane_report_blocker", agent, false, false, false, false},
    {"korvane_request_review", agent, false, true, true, true},
    {"korvane_revision_complete", agent, false, true, true, true},
    {"korvane_merge_conflict_resolved", agent, false, true, true, false},
    {"korvane_loop_back_to_implementation", agent, false, true, true, true},
    {"korvane_list_tasks", orchestrator, false, false, true, false},
    {"korvane_read_task", orchestrator, false, false, true, false},
    {"korvane_create_task", orchestrator, false, true, true, false},
    {"korvane_get_stage_context", agent, true, false, false, false},
    {"korvane_get_chat_context", agent, true, false, false, false},
    {"korvane_get_consolidation_context", agent, true, false, false, false},
    {"korvane_get_design_system_context", agent, true, false, false, false},
    {"korvane_get_project_profile_context", agent, true, false, false, false},
    {"korvane_get_ops_rules_context", agent, true, false, false, false},
    {"korvane_get_task_suggestions_context", agent, true, false, false, false},
    {"korvane_get_backlog_context", agent, true, false, false, false},
    {"korvane_get_curator_context", agent, true, false, false, false},
    {"korvane_submit_taxonomy", agent, false, false, true, false},
    {"korvane_get_review_context", agent, true, false, false, false},
    {"korvane_report_finding", agent, false, false, true, false},
    {"korvane_report_validation_outcome", agent, false, false, true, false},
    {"korvane_complete_review_run", agent, false, false, true, false},
    {"korvane_get_review_planner_context", agent, true, false, false, false},
    {"korvane_submit_review_plan", agent, false, false, true, false},
    {"korvane_submit_review_report", agent, false, false, true, false},
    {"korvane_get_stage_status", orchestrator, false, false, true, false},
    {"korvane_advance_stage", orchestrator, false, true, true, false},
    {"korvane_start_stage", orchestrator, false, true, true, false},
    {"korvane_approve_section", agent, false, true, true, false},
    {"korvane_approve", orchestrator, false, true, true, false},
    {"korvane_request_changes", orchestrator, false, true, true, false},
    {"korvane_get_project_status", orchestrator, false, false, true, false},
    {"korvane_update_scope", agent, false, true, true, true},
    {"korvane_update_stage_content", agent, false, true, true, true},
    {"korvane_update_architecture_intel", agent, false, true, true, true},
    {"korvane_submit_review", agent, false, true, true, true},
    {"korvane_amend_phase_plan", agent, false, true, true, true},
    {"korvane_fetch_external_issue", agent, true, false, false, false},
    {"korvane_set_workflow", agent, false, true, true, true},
    {"korvane_cancel_task", orchestrator, false, true, true, false},
    {"korvane_delete_task", orchestrator, false, true, true, false},
    {"korvane_complete_task", orchestrator, false, true, true, false},
    {"korvane_read_agent_log", orchestrator, false, false, true, false},
    {"korvane_link_issue", agent, false, true, true, false},
    {"korvane_unlink_issue", agent, false, true, true, false},
    {"korvane_add_discussion", agent, false, true, true, false},
    {"korvane_resolve_discussion", agent, false, true, true, false},
    {"korvane_list_discussions", agent, true, false, false, false},
    {"korvane_submit_scope_questions", agent, false, false, true, true},
    {"korvane_consolidation_complete", agent, false, true, true, false},
    {"korvane_submit_manual_tests", agent, false, true, true, false},
    {"korvane_request_phase_approval", agent, false, true, true, true},
    {"korvane_work_resumed", agent, false, true, false, false},
    {"korvane_resolve_worktree_drift", agent, false, true, true, false},
    {"korvane_sync_worktree", agent, false, true, true, false},
    {"korvane_update_backlog_item", agent, false, true, true, false},
    {"korvane_complete_grooming", agent, false, true, true, false},
    {"korvane_list_backlog_candidates", agent, true, false, false, false},
    {"korvane_get_epic_context", agent, true, false, false, false},
    {"korvane_propose_backlog_items", agent, true, false, false, false},
    {"korvane_remember", agent, false, false, true, false},
    {"korvane_memory_feedback", agent, false, false, true, false},
    {"korvane_set_chat_title", agent, true, false, false, false},
    {"korvane_set_build_status", agent, false, false, false, false},
    {"korvane_set_build_title", agent, false, false, false, false},
    {"korvane_record_insight", agent, true, false, false, false},
    {"korvane_validate_mermaid_diagram", agent, true, false, false, false},
}};

// Stage and job words and their one context tool.
struct StageContextTool {
  std::string_view stage;
  std::string_view tool;
};
constexpr std::array<StageContextTool, 16> kStageContextTools{{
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
}};

constexpr std::array<std::string_view, 11> kContextTools{
    "korvane_get_stage_context",
    "korvane_get_chat_context",
    "korvane_get_consolidation_context",
    "korvane_get_design_system_context",
    "korvane_get_project_profile_context",
    "korvane_get_ops_rules_context",
    "korvane_get_task_suggestions_context",
    "korvane_get_backlog_context",
    "korvane_get_curator_context",
    "korvane_get_review_context",
    "korvane_get_review_planner_context",
};

const ToolRow* row_of(std::string_view name) {
  const auto found = std::find_if(kRows.begin(), kRows.end(), [name](const ToolRow& row) { return row.name == name; });
  return found == kRows.end() ? nullptr : &*found;
}

}  // namespace

std::span<const ToolRow> tool_rows() { return kRows; }

const ToolRow* find_tool_row(std::string_view name) { return row_of(name); }

bool is_context_tool(std::string_view name) {
  return std::find(kContextTools.begin(), kContextTools.end(), name) != kContextTools.end();
}

bool is_write_tool(std::string_view name) {
  const ToolRow* row = row_of(name);
  // korvane_request_approval writes no task file and may wait hours for the
  // builder: counting it would hold back every artifact commit meanwhile.
  return row != nullptr && row->task_locked;
}

bool takes_task_lock(std::string_view name) {
  const ToolRow* row = row_of(name);
  return row != nullptr && row->task_locked;
}

bool is_stage_bound_tool(std::string_view name) {
  const ToolRow* row = row_of(name);
  return row != nullptr && row->stage_bound;
}

bool is_agent_tool(std::string_view name) {
  const ToolRow* row = row_of(name);
  return row != nullptr && row->session == ToolSession::agent;
}

std::optional<std::string_view> context_tool_for_stage(std::optional<std::string_view> stage) {
  if (!stage) return std::nullopt;
  for (const auto& entry : kStageContextTools)
    if (entry.stage == *stage) return entry.tool;
  return std::nullopt;
}

}  // namespace korvane::mcp
