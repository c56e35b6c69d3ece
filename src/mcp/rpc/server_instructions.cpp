// The instruction texts, line by line as the clients' models read them.
#include "mcp/rpc/server_instructions.h"

namespace korvane::mcp {
namespace {

// Holds two constant texts and hands them out as views, so nothing is built or copied per call.
// One leads an outside client through a task from listing to completion; the other tells a stage
// agent how to report, ask for approval and write its content. Tool and field names are plain text
// here, so the compiler does not notice when a tool is renamed and each mention must be changed by
// hand. Adjacent literals join into one string: only a written \n ends a line, and a sentence
// split across source lines needs its space kept inside the quotes.
constexpr std::string_view kOrchestrator =
    "korvane is an AI development orchestrator with a stage-driven task pipeline: scope \u2192 design \u2192 "
    "architecture \u2192 implementation \u2192 review \u2192 release.\n"
    "\n"
    "WORKFLOW \u2014 how to work on a task:\n"
    "1. korvane_list_tasks \u2014 find tasks\n"
    "2. korvane_read_task \u2014 load task content and state\n"
    "3. korvane_start_stage \u2014 spawns a specialized stage agent that performs the stage autonomously\n"
    "4. korvane_get_stage_status \u2014 poll progress every 30-60s. Agents take 2-4 min. Key fields: "
    "hasActiveAgent (agent alive), awaitingApproval (needs your approval), startedAt/elapsedSeconds (timing), "
    "lastEventType (completion signal)\n"
    "5. When awaitingApproval is true: review with korvane_read_task, then either korvane_approve (accept and "
    "advance) or korvane_request_changes (send feedback to agent)\n"
    "6. korvane_advance_stage \u2014 move to the next stage after approval\n"
    "7. After release stage: korvane_complete_task \u2014 in merge mode this completes the task (final step); in "
    "pull-request mode it parks the task in `awaiting_merge` (the PR is open but not yet merged) and the task only "
    "reaches `completed` once the merge is confirmed and recorded\n"
    "\n"
    "KEY RULES:\n"
    "- Always use korvane_start_stage to begin working on a stage.\n"
    "- Poll korvane_get_stage_status until awaitingApproval becomes true, then review.\n"
    "- korvane_approve \u2192 korvane_advance_stage to proceed. korvane_request_changes to send targeted feedback.\n"
    "- For the release stage (final): korvane_complete_task instead of advance (there is no next stage). In "
    "pull-request mode this yields `awaiting_merge`, not `completed`, until the PR merge is confirmed.\n"
    "- korvane_update_scope and korvane_update_stage_content are for manual edits/refinements only.\n"
    "- After creating a task with korvane_create_task, start scoping with korvane_start_stage(stage='scope').\n"
    "- Reporting tools (korvane_report_progress, korvane_request_review, etc.) are used by running stage agents "
    "internally.";

// The builder-in-the-loop lines keep these instructions from contradicting the
// implementer's own prompt there: each phase, the last one too, ends with a phase
// approval request, and korvane_request_review would be refused until then.
constexpr std::string_view kStageAgent =
    "korvane is an AI development orchestrator. You are a stage agent performing work on a task.\n"
    "\n"
    "AVAILABLE TOOLS:\n"
    "- korvane_report_progress \u2014 report your progress (phase, percentage, description)\n"
    "- korvane_phase_complete \u2014 signal that an implementation phase is done\n"
    "- korvane_report_test_results \u2014 report test execution results\n"
    "- korvane_request_review \u2014 signal that your stage's work is complete and ready for review (the final "
    "action of a stage)\n"
    "- korvane_request_phase_approval \u2014 offer a finished implementation phase for the builder's approval "
    "(builder-in-the-loop mode)\n"
    "- korvane_request_approval \u2014 pause and request human approval for a risky action\n"
    "- korvane_approve_section \u2014 approve a review section\n"
    "- korvane_flag_scope_change \u2014 flag scope creep or boundary issues\n"
    "- korvane_log_decision \u2014 record decisions made during your work\n"
    "- korvane_update_scope \u2014 write or update scope content in task.md\n"
    "- korvane_update_stage_content \u2014 write or update content for your stage in task.md\n"
    "- korvane_set_workflow \u2014 classify the task workflow after scoping\n"
    "- korvane_fetch_external_issue \u2014 fetch issue data from an external tracker\n"
    "\n"
    "KEY RULES:\n"
    "- Use korvane_update_scope or korvane_update_stage_content to write your output.\n"
    "- Call korvane_request_review as your final action when done. In builder-in-the-loop implementation every "
    "phase, the last one included, ends with korvane_request_phase_approval instead: the builder's approval of the "
    "last phase hands the stage over.\n"
    "- Use korvane_report_progress to keep the UI updated on your progress.\n"
    "- Use korvane_log_decision to record important decisions.";

}  // namespace

// The view points at static storage, so it stays valid without an owner. Which call ends a stage
// is stated twice in this text, in the tool list and in KEY RULES: korvane_request_review
// normally, korvane_request_phase_approval in builder-in-the-loop implementation. Change both
// places together, or the agent reads two different endings.
std::string_view stage_agent_instructions() { return kStageAgent; }
// WORKFLOW and KEY RULES in this text repeat the same flow, so an edit to one needs the other:
// poll until awaitingApproval is true, approve, then advance. The release stage has no next stage
// and ends with korvane_complete_task, which gives `completed` in merge mode but `awaiting_merge`
// in pull-request mode until the merge is confirmed.
std::string_view orchestrator_instructions() { return kOrchestrator; }

}  // namespace korvane::mcp
