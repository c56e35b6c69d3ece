// The lane table. Each agent document names the tools its agent uses; a tool
// outside an agent's lane is refused at the door even though the agent sees
// it listed, so that a chat agent cannot merge into the review map, nor a lens
// agent rewrite a task's scope.
#include "mcp/tools/agent_lanes.h"

#include <algorithm>
#include <array>

#include "agents/tokens/agent_binding.h"

namespace korvane::mcp {
namespace {

// Decides what an agent may call from constant tables and the binding of its token. `lane_of`
// turns the binding's role word into one lane, which is a single bit; `lane_may_call` finds the
// tool by exact name and tests that bit against the row's mask. Apart from lanes,
// `owner_arguments` lists the argument names that point at records, and `owned_by` gives the
// binding's own value for such a record, against which the argument can be held. The tables are
// fixed at compile time, so lookups share no changing state and need no lock.
constexpr std::uint16_t bit(AgentLane lane) { return static_cast<std::uint16_t>(lane); }

// The masks have to be constants: `|` promotes them to int, and a braced row takes an int for its
// 16-bit field only when the value is a constant that fits, as in kStage | kChat = 1 | 4 = 5.
constexpr std::uint16_t kStage = bit(AgentLane::task_stage);
constexpr std::uint16_t kConsolidator = bit(AgentLane::consolidator);
constexpr std::uint16_t kChat = bit(AgentLane::chat);
constexpr std::uint16_t kBuild = bit(AgentLane::build);
constexpr std::uint16_t kGroomer = bit(AgentLane::groomer);
constexpr std::uint16_t kCurator = bit(AgentLane::curator);
constexpr std::uint16_t kLens = bit(AgentLane::review_lens);
constexpr std::uint16_t kSummary = bit(AgentLane::review_summary);
constexpr std::uint16_t kPlanner = bit(AgentLane::review_planner);
constexpr std::uint16_t kExtractor = bit(AgentLane::extractor);
constexpr std::uint16_t kSuggester = bit(AgentLane::task_suggester);
// No row names this mask by itself; it reaches the table only through kEvery, so an unbound agent
// gets those tools and no others. A new lane has to be added to kEvery too, or its agents are
// refused them.
constexpr std::uint16_t kUnbound = bit(AgentLane::unbound);
// Reading tools that touch no record of anybody's.
constexpr std::uint16_t kEvery = kStage | kConsolidator | kChat | kBuild | kGroomer | kCurator | kLens | kSummary |
                                 kPlanner | kExtractor | kSuggester | kUnbound;

// Keep one row for each tool: the lookup stops at the first match, so a second row for the same
// name would have no effect, and a further lane is or-ed into the existing mask. The array size
// moves with the rows; too small does not compile, too large leaves rows with an empty name and no
// lanes.
constexpr std::array<LaneToolRow, 60> kLaneTools{{
    {"korvane_report_progress", kStage},
    {"korvane_phase_complete", kStage},
    {"korvane_report_test_results", kStage},
    {"korvane_request_approval", kStage},
    {"korvane_flag_scope_change", kStage},
    {"korvane_log_decision", kStage},
    {"korvane_report_blocker", kStage},
    // The consolidator closes its run with a hand-off too.
    {"korvane_request_review", kStage | kConsolidator},
    {"korvane_revision_complete", kStage},
    {"korvane_merge_conflict_resolved", kStage},
    {"korvane_loop_back_to_implementation", kStage},
    {"korvane_get_stage_context", kStage},
    {"korvane_get_chat_context", kChat},
    {"korvane_get_consolidation_context", kConsolidator},
    {"korvane_get_design_system_context", kExtractor},
    {"korvane_get_project_profile_context", kExtractor},
    {"korvane_get_ops_rules_context", kExtractor},
    {"korvane_get_task_suggestions_context", kSuggester},
    {"korvane_get_backlog_context", kGroomer},
    {"korvane_get_curator_context", kCurator},
    {"korvane_submit_taxonomy", kCurator},
    {"korvane_get_review_context", kLens},
    {"korvane_report_finding", kLens},
    {"korvane_report_validation_outcome", kLens},
    {"korvane_complete_review_run", kLens},
    {"korvane_get_review_planner_context", kPlanner},
    {"korvane_submit_review_plan", kPlanner},
    {"korvane_submit_review_report", kSummary},
    {"korvane_approve_section", kStage},
    {"korvane_update_scope", kStage},
    {"korvane_update_stage_content", kStage},
    {"korvane_update_architecture_intel", kStage},
    {"korvane_submit_review", kStage},
    {"korvane_amend_phase_plan", kStage},
    {"korvane_fetch_external_issue", kEvery},
    {"korvane_set_workflow", kStage},
    {"korvane_link_issue", kStage},
    {"korvane_unlink_issue", kStage},
    {"korvane_add_discussion", kStage},
    {"korvane_resolve_discussion", kStage},
    // A task's threads are its own agents' to read; a chat owns no task.
    {"korvane_list_discussions", kStage},
    {"korvane_submit_scope_questions", kStage},
    {"korvane_consolidation_complete", kConsolidator},
    {"korvane_submit_manual_tests", kStage},
    {"korvane_request_phase_approval", kStage},
    {"korvane_work_resumed", kStage},
    {"korvane_resolve_worktree_drift", kStage},
    {"korvane_sync_worktree", kStage},
    {"korvane_update_backlog_item", kGroomer},
    {"korvane_complete_grooming", kGroomer},
    {"korvane_list_backlog_candidates", kEvery},
    {"korvane_get_epic_context", kEvery},
    {"korvane_propose_backlog_items", kStage | kChat},
    {"korvane_remember", kStage | kConsolidator},
    {"korvane_memory_feedback", kStage | kConsolidator},
    {"korvane_set_chat_title", kChat},
    {"korvane_set_build_status", kBuild},
    {"korvane_set_build_title", kBuild},
    {"korvane_record_insight", kChat},
    {"korvane_validate_mermaid_diagram", kEvery},
}};

struct RoleLane {
  std::string_view role;
  AgentLane lane;
};

// The role words the launchers give; a lens agent's is "review-" and its lens.
constexpr std::array<RoleLane, 10> kRoleLanes{{
    {"memory-consolidator", AgentLane::consolidator},
    {"chat", AgentLane::chat},
    {"build", AgentLane::build},
    {"backlog-groomer", AgentLane::groomer},
    {"matrix-curator", AgentLane::curator},
    {"review-summary", AgentLane::review_summary},
    {"review-planner", AgentLane::review_planner},
    {"design-system-extractor", AgentLane::extractor},
    {"project-profile-extractor", AgentLane::extractor},
    {"ops-rules-extractor", AgentLane::extractor},
}};
// Also the start of "review-summary" and "review-planner", which are roles with lanes of their
// own, so this prefix may be tried only after the exact role words.
constexpr std::string_view kLensRolePrefix = "review-";
constexpr std::string_view kSuggesterRole = "task-suggester";

// Names are spelt as the tools' arguments are, hence `planId` beside the snake_case ones. Two
// names may lead to one record: `item_id` and `grooming_id` are both held against the binding's
// item.
constexpr std::array<OwnerArgument, 8> kOwnerArguments{{
    {"task_id", OwnedRecord::task, "task"},
    {"review_id", OwnedRecord::review_run, "review run"},
    {"lens", OwnedRecord::review_lens, "review lens"},
    {"item_id", OwnedRecord::backlog_item, "backlog item"},
    {"grooming_id", OwnedRecord::backlog_item, "backlog item"},
    {"chat_id", OwnedRecord::chat, "chat"},
    {"build_id", OwnedRecord::build, "build"},
    {"planId", OwnedRecord::review_plan, "review plan"},
}};

}  // namespace

std::string_view lane_name(AgentLane lane) {
  switch (lane) {
    case AgentLane::task_stage: return "task stage";
    case AgentLane::consolidator: return "memory consolidator";
    case AgentLane::chat: return "chat";
    case AgentLane::build: return "build";
    case AgentLane::groomer: return "backlog groomer";
    case AgentLane::curator: return "review map curator";
    case AgentLane::review_lens: return "review lens";
    case AgentLane::review_summary: return "review summariser";
    case AgentLane::review_planner: return "review planner";
    case AgentLane::extractor: return "extractor";
    case AgentLane::task_suggester: return "task suggester";
    case AgentLane::unbound: return "unbound";
  }
  return "unbound";
}

// Exact words win over the prefix, and both win over the task: "review-planner" gives
// review_planner, "review-x" gives review_lens, and "memory-consolidator" stays consolidator even
// when the binding names a task.
AgentLane lane_of(const agent_tokens::AgentBinding& binding) {
  for (const auto& entry : kRoleLanes)
    if (entry.role == binding.role) return entry.lane;
  if (binding.role == kSuggesterRole) return AgentLane::task_suggester;
  // The length test keeps a bare "review-", which names no lens, out of the lens lane; it falls
  // through to the task test below.
  if (binding.role.starts_with(kLensRolePrefix) && binding.role.size() > kLensRolePrefix.size())
    return AgentLane::review_lens;
  return binding.task_id ? AgentLane::task_stage : AgentLane::unbound;
}

std::span<const LaneToolRow> lane_tool_rows() { return kLaneTools; }

// A tool without a row and a tool outside the lane both give false, so the caller cannot tell them
// apart from this answer. For a mask of 5 (task_stage and chat), chat tests 5 & 4 = 4 and passes,
// while build tests 5 & 8 = 0 and does not.
bool lane_may_call(AgentLane lane, std::string_view tool) {
  const auto found =
      std::find_if(kLaneTools.begin(), kLaneTools.end(), [tool](const LaneToolRow& row) { return row.tool == tool; });
  return found != kLaneTools.end() && (found->lanes & bit(lane)) != 0;
}

std::span<const OwnerArgument> owner_arguments() { return kOwnerArguments; }

// Returns a reference into `binding`, not a copy, so the binding must outlive every use of the
// result; a temporary binding would leave it dangling.
const std::optional<std::string>& owned_by(const agent_tokens::AgentBinding& binding, OwnedRecord record) {
  switch (record) {
    case OwnedRecord::task: return binding.task_id;
    case OwnedRecord::review_run: return binding.review_id;
    case OwnedRecord::review_lens: return binding.lens;
    case OwnedRecord::backlog_item: return binding.item_id;
    case OwnedRecord::chat: return binding.chat_id;
    case OwnedRecord::build: return binding.build_id;
    case OwnedRecord::review_plan: return binding.plan_id;
  }
  // Reached only by a value outside the enumerators; a new OwnedRecord without its own case would
  // be checked against the task.
  return binding.task_id;
}

}  // namespace korvane::mcp
