// Who may call what, cell by cell, against a statement written here from the
// agents' own documents and the tool descriptions, never read from the lane
// table it checks: every kind of agent, with the token its launcher gives, on
// every tool of the catalogue, naming its own records and then another's.
#include <set>

#include "agent_server_fixture.h"
#include "agents/mcp_config/tool_sets.h"

namespace korvane::mcp::testing {
namespace {

using Tools = std::set<std::string_view>;

// Read-only tools that name nobody's record: every agent may use them.
const Tools kSharedReading{"korvane_fetch_external_issue", "korvane_list_backlog_candidates",
                           "korvane_get_epic_context", "korvane_validate_mermaid_diagram"};

// What every stage agent of a task may call (their stage guard, which holds
// each tool to the stages it belongs to, is a check of its own).
const Tools kStageTools{
    "korvane_report_progress",
    "korvane_phase_complete",
    "korvane_report_test_results",
    "korvane_request_approval",
    "korvane_flag_scope_change",
    "korvane_log_decision",
    "korvane_report_blocker",
    "korvane_request_review",
    "korvane_revision_complete",
    "korvane_merge_conflict_resolved",
    "korvane_loop_back_to_implementation",
    "korvane_get_stage_context",
    "korvane_approve_section",
    "korvane_update_scope",
    "korvane_update_stage_content",
    "korvane_update_architecture_intel",
    "korvane_submit_review",
    "korvane_amend_phase_plan",
    "korvane_set_workflow",
    "korvane_link_issue",
    "korvane_unlink_issue",
    "korvane_add_discussion",
    "korvane_resolve_discussion",
    "korvane_list_discussions",
    "korvane_submit_scope_questions",
    "korvane_submit_manual_tests",
    "korvane_request_phase_approval",
    "korvane_work_resumed",
    "korvane_resolve_worktree_drift",
    "korvane_sync_worktree",
    "korvane_propose_backlog_items",
    "korvane_remember",
    "korvane_memory_feedback",
};

// Takes its argument by value, so kStageTools can be handed in twice and stays as it is; the
// shared tools go into the copy. A tool named in both sets simply stays in once.
Tools with_shared_reading(Tools tools) {
  tools.insert(kSharedReading.begin(), kSharedReading.end());
  return tools;
}

// One row of the matrix: the identity an agent connects with, and the full list of what it may
// call. A tool left out of the list is a claim too, since the test then expects that role to be
// refused.
struct Role {
  // Used only in the failure trace, so it can be worded freely.
  std::string what;
  agent_tokens::AgentBinding binding;
  Tools tools;  // besides these, every tool is refused at the door
};

// Binding of an agent that works on a task, or on none when the task is nullopt, as for the
// extractors and the matrix curator. It names no chat, build, backlog item, review or plan, so
// owned_under has none of those to offer for such a role.
agent_tokens::AgentBinding task_agent(std::optional<std::string> task, std::string stage, std::string role) {
  return {.task_id = std::move(task), .stage = std::move(stage), .role = std::move(role)};
}

// Each agent as its launcher binds it, with the tools its document has it call.
std::vector<Role> roles() {
  // The ids need no stored records: they only have to differ from "someone-elses", the value the
  // test uses for a foreign record. The two stage agents get the same set here, because a refusal
  // by the stage guard does not count as being stopped at the door.
  return {
      {"product manager", task_agent("task-a", "scope", "product-manager"), with_shared_reading(kStageTools)},
      {"implementer", task_agent("task-a", "implementation", "implementer"), with_shared_reading(kStageTools)},
      {"memory consolidator", task_agent("task-a", "consolidation", "memory-consolidator"),
       with_shared_reading({"korvane_get_consolidation_context", "korvane_remember", "korvane_memory_feedback",
                            "korvane_consolidation_complete", "korvane_request_review"})},
      {"chat agent",
       {.stage = "chat", .role = "chat", .chat_id = "chat-a"},
       with_shared_reading({"korvane_get_chat_context", "korvane_set_chat_title", "korvane_record_insight",
                            "korvane_propose_backlog_items"})},
      {"build agent",
       {.stage = "build", .role = "build", .build_id = "build-a"},
       with_shared_reading({"korvane_set_build_status", "korvane_set_build_title"})},
      {"backlog groomer",
       {.stage = "backlog-groomer", .role = "backlog-groomer", .item_id = "bli-a-1"},
       with_shared_reading(
           {"korvane_get_backlog_context", "korvane_update_backlog_item", "korvane_complete_grooming"})},
      {"matrix curator", task_agent(std::nullopt, "matrix-curation", "matrix-curator"),
       with_shared_reading({"korvane_get_curator_context", "korvane_submit_taxonomy"})},
      {"security lens",
       {.stage = "review-run", .role = "review-security", .review_id = "rev-a", .lens = "security"},
       with_shared_reading({"korvane_get_review_context", "korvane_report_finding", "korvane_report_validation_outcome",
                            "korvane_complete_review_run"})},
      {"review summariser",
       {.stage = "review-summary", .role = "review-summary", .review_id = "rev-a"},
       with_shared_reading({"korvane_submit_review_report"})},
      {"review planner",
       {.stage = "review-planner", .role = "review-planner", .plan_id = "plan-a"},
       with_shared_reading({"korvane_get_review_planner_context", "korvane_submit_review_plan"})},
      {"design-system extractor", task_agent(std::nullopt, "design-system-extraction", "design-system-extractor"),
       with_shared_reading({"korvane_get_design_system_context"})},
      {"project-profile extractor", task_agent(std::nullopt, "project-profile-extraction", "project-profile-extractor"),
       with_shared_reading({"korvane_get_project_profile_context"})},
      {"ops-rules extractor", task_agent(std::nullopt, "ops-rules-extraction", "ops-rules-extractor"),
       with_shared_reading({"korvane_get_ops_rules_context"})},
      {"task suggester", task_agent(std::nullopt, "task-suggestion", "task-suggester"),
       with_shared_reading({"korvane_get_task_suggestions_context"})},
  };
}

// The arguments of each tool that name a record someone owns, as the tool
// descriptions give them; a tool missing here names none.
const std::map<std::string_view, std::vector<std::string_view>>& owner_arguments_of_tools() {
  // Filled once, on first use, and then shared by every call. The keys and values are views of
  // string literals, which live as long as the program, so nothing in the table can dangle.
  static const std::map<std::string_view, std::vector<std::string_view>> table = [] {
    std::map<std::string_view, std::vector<std::string_view>> by_tool;
    // Several of these, such as korvane_cancel_task and korvane_advance_stage, are in no role's
    // set. They are listed so that a task agent calls them with its own task id and is still
    // expected to be refused.
    for (std::string_view tool : {"korvane_report_progress",
                                  "korvane_phase_complete",
                                  "korvane_report_test_results",
                                  "korvane_request_approval",
                                  "korvane_flag_scope_change",
                                  "korvane_log_decision",
                                  "korvane_report_blocker",
                                  "korvane_request_review",
                                  "korvane_revision_complete",
                                  "korvane_merge_conflict_resolved",
                                  "korvane_loop_back_to_implementation",
                                  "korvane_get_stage_context",
                                  "korvane_get_consolidation_context",
                                  "korvane_get_stage_status",
                                  "korvane_advance_stage",
                                  "korvane_start_stage",
                                  "korvane_approve_section",
                                  "korvane_approve",
                                  "korvane_request_changes",
                                  "korvane_update_scope",
                                  "korvane_update_stage_content",
                                  "korvane_update_architecture_intel",
                                  "korvane_submit_review",
                                  "korvane_amend_phase_plan",
                                  "korvane_set_workflow",
                                  "korvane_cancel_task",
                                  "korvane_delete_task",
                                  "korvane_complete_task",
                                  "korvane_read_agent_log",
                                  "korvane_link_issue",
                                  "korvane_unlink_issue",
                                  "korvane_add_discussion",
                                  "korvane_resolve_discussion",
                                  "korvane_list_discussions",
                                  "korvane_submit_scope_questions",
                                  "korvane_consolidation_complete",
                                  "korvane_submit_manual_tests",
                                  "korvane_request_phase_approval",
                                  "korvane_work_resumed",
                                  "korvane_resolve_worktree_drift",
                                  "korvane_sync_worktree",
                                  "korvane_propose_backlog_items",
                                  "korvane_remember",
                                  "korvane_memory_feedback"})
      by_tool[tool] = {"task_id"};
    by_tool["korvane_get_chat_context"] = {"chat_id"};
    by_tool["korvane_set_chat_title"] = {"chat_id"};
    by_tool["korvane_record_insight"] = {"chat_id"};
    by_tool["korvane_set_build_status"] = {"build_id"};
    by_tool["korvane_set_build_title"] = {"build_id"};
    // Two argument names lead to the same record: the context tool calls it grooming_id and the
    // two writing tools item_id. owned_under answers both from the binding's item_id.
    by_tool["korvane_get_backlog_context"] = {"grooming_id"};
    by_tool["korvane_update_backlog_item"] = {"item_id"};
    by_tool["korvane_complete_grooming"] = {"item_id"};
    // Two owner arguments mean two foreign calls for the security lens, one with another review
    // and one with another lens.
    by_tool["korvane_get_review_context"] = {"review_id", "lens"};
    by_tool["korvane_report_finding"] = {"review_id", "lens"};
    by_tool["korvane_complete_review_run"] = {"review_id", "lens"};
    // Only the review is held to its owner here, so the test neither sends a lens to this tool nor
    // tries a foreign one.
    by_tool["korvane_report_validation_outcome"] = {"review_id"};
    by_tool["korvane_submit_review_report"] = {"review_id"};
    // The spelling must match the tool's own argument, camel case included, because this text
    // becomes the JSON key of the call and is also what owned_under compares with.
    by_tool["korvane_submit_review_plan"] = {"planId"};
    return by_tool;
  }();
  return table;
}

// The record of the binding an owner argument names.
std::optional<std::string> owned_under(const agent_tokens::AgentBinding& binding, std::string_view argument) {
  // An empty result means that this agent owns no such record, and the caller then leaves the
  // argument out. The chat agent, for example, has no value for task_id.
  if (argument == "task_id") return binding.task_id;
  if (argument == "chat_id") return binding.chat_id;
  if (argument == "build_id") return binding.build_id;
  if (argument == "grooming_id" || argument == "item_id") return binding.item_id;
  if (argument == "review_id") return binding.review_id;
  if (argument == "lens") return binding.lens;
  if (argument == "planId") return binding.plan_id;
  // Reached when the table gains an argument name with no line above. The failure is reported
  // without stopping the test, so a forgotten mapping shows up instead of passing as a record the
  // agent lacks.
  ADD_FAILURE() << "no owner for " << argument;
  return std::nullopt;
}

// True only for an error answer whose text begins with one of the marks. The rest of the text is
// free to vary, and a successful answer that happens to begin with the same words does not count.
bool starts_with_any(const ToolAnswer& answer, std::initializer_list<std::string_view> marks) {
  for (std::string_view mark : marks)
    if (answer.is_error && answer.text.starts_with(mark)) return true;
  return false;
}

// Tells an access refusal from every other error. The test sends owner arguments and nothing else,
// so a permitted tool may still complain about a missing argument or record; that counts as having
// got past the door.
bool stopped_at_the_door(const ToolAnswer& answer) {
  return starts_with_any(
      answer, {"Agent access denied", "Task access denied", "Owner access denied", "Context-tool access denied"});
}

// Adds nothing to the server fixture except a suite name of its own.
class LaneCells : public AgentServerTest {};

// Each cell ends in one of two ways. A tool outside the role's set must be refused even with the
// agent's own ids. A tool inside it must get past the door with those ids, and then be refused
// once for each owner argument that is switched to another's record.
TEST_F(LaneCells, EveryRoleOnEveryToolWithItsOwnRecordsAndAnothers) {
  for (const Role& role : roles()) {
    // One connection serves the whole row of tools, so each call below is made under this role's
    // binding and no other.
    connect_bound(role.binding);
    // The tools come from the catalogue and not from the sets above, so a newly added tool is
    // expected to be refused for every role until it is written into one of them.
    for (const ToolRow& row : tool_rows()) {
      const std::string_view tool = row.name;
      SCOPED_TRACE(role.what + " calls " + std::string(tool));
      // Comparing with end() from a second call is valid because the function returns the same
      // static map each time.
      const auto owners = owner_arguments_of_tools().find(tool);
      const std::vector<std::string_view> arguments =
          owners == owner_arguments_of_tools().end() ? std::vector<std::string_view>{} : owners->second;
      // Only what the binding really holds is sent. For korvane_report_finding the security lens
      // sends {"review_id": "rev-a", "lens": "security"}, while the build agent, owning neither,
      // sends {}.
      json own = json::object();
      for (std::string_view argument : arguments)
        if (auto owned = owned_under(role.binding, argument)) own[std::string(argument)] = *owned;

      const ToolAnswer answer = call(tool, own);
      // The marks accepted here are narrower than those of stopped_at_the_door. A "Task access
      // denied" or "Owner access denied" would fail the cell, since it blames the record and not
      // the agent's right to the tool.
      if (!role.tools.contains(tool)) {
        // Outside its lane whatever it names: not even a record of its own opens it.
        EXPECT_TRUE(starts_with_any(answer, {"Agent access denied", "Context-tool access denied"})) << answer.text;
        // With the tool itself refused, trying foreign records on it would show nothing more.
        continue;
      }
      // The answer need not be a success; it only must not be one of the four access refusals.
      EXPECT_FALSE(stopped_at_the_door(answer)) << answer.text;
      for (std::string_view argument : arguments) {
        SCOPED_TRACE(std::string(argument) + " of another");
        // Starts again from the agent's own arguments each time and changes one, so the refusal
        // can be laid to that argument alone. Where the agent owns no such record the argument is
        // added: the chat agent may call korvane_propose_backlog_items without a task, but is
        // refused once it names one.
        json foreign = own;
        foreign[std::string(argument)] = "someone-elses";
        const ToolAnswer refused = call(tool, foreign);
        // A foreign task has a refusal text of its own; the other owner arguments share one. Being
        // refused with the wrong text of the two fails as well.
        EXPECT_TRUE(starts_with_any(refused, {argument == "task_id" ? "Task access denied" : "Owner access denied"}))
            << refused.text;
      }
    }
  }
}

}  // namespace
}  // namespace korvane::mcp::testing
