// The fixed texts a stage prompt is assembled from, each one block of the
// prompt, with its values filled in. build_stage_prompt decides which are used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::stage_prompt::texts {

// --- Every stage ---
// Comes first in every stage prompt: a first turn that begins before the
// harness has connected korvane's server waits for it instead of going on without.
std::string await_tools();
std::string load_context(std::string_view task_id);
std::string tools_section();
std::string file_access_section(std::string_view task_id);
std::string memory_section();

// --- Scope ---
std::string supervised_scope_workflow(std::string_view fetch_step);
std::string autonomous_scope_workflow(std::string_view fetch_step);
std::string supervised_fetch_text();
std::string autonomous_fetch_text();
std::string approved_intent_text();
std::string scope_feedback_text(std::string_view feedback);
std::string refine_text();
inline constexpr std::string_view kNewTaskDescription = "New task. Generate scope from the title and project context.";

// --- Architecture ---
std::string pass1_text();
std::string pass2_text();
std::string autonomous_architecture_text();
std::string decisions_approved_text();
// `pass` is "decisions" or "full".
std::string architecture_feedback_text(std::string_view feedback, std::string_view pass);

// --- Release ---
std::string merge_completion_text();
std::string pull_request_completion_text();

// --- Implementation and the modes ---
std::string loop_back_pass(std::string_view from, std::string_view actor, std::string_view reason,
                           std::string_view detail);
// `instructions` already trimmed; empty means none were given.
std::string reopened_block(std::string_view instructions);
// Where the task stands in its phase plan, as the implementation prompt tells it.
enum class PhasePlan {
  unknown,      // no readable state: the prompt speaks of phase 1 of 1
  in_progress,  // a phase of the plan is the current one
  complete,     // every phase of the plan is done (a loop-back or re-opened pass)
  none,         // the scope planned no phases
};
// The "## Phase Context" block; `phase` counted from 0, as stored.
std::string phase_context(PhasePlan plan, std::uint64_t phase, std::uint64_t total_phases);
// The closing reminder of a builder-in-the-loop implementation session.
std::string phase_completion_reminder(PhasePlan plan, std::uint64_t total_phases);
std::string autonomous_stage_text();
std::string autonomous_implementation_text(PhasePlan plan);

// --- Worktree sync and drift ---
std::string synced_text(std::string_view base, std::string_view time, std::int64_t merged_commits);
std::string up_to_date_text(std::string_view base, std::string_view time);
std::string resolving_stage_conflict_text(std::string_view base, std::string_view time, std::string_view detail);
std::string other_stage_conflict_text(std::string_view base, std::string_view time, std::string_view detail);
std::string sync_failure_text(std::string_view base, std::string_view time, std::string_view detail);
std::string not_yet_synced_text();
std::string orchestrator_note(std::string_view base);
std::string merge_conflict_gate(std::string_view base, std::string_view time, std::string_view detail);

// The worktree snapshot a drift event recorded and the one found since.
struct DriftSnapshot {
  std::string what_changed;
  std::string stale_head;
  std::string stale_digest;
  std::string current_head;
  std::string current_digest;
};
std::string drift_carry_forward_pass(std::string_view event_stage, std::string_view launched_stage,
                                     const DriftSnapshot& drift);
// The phase gate when `phase_gate`, else the stage-advance gate.
std::string drift_gate_pass(bool phase_gate, const DriftSnapshot& drift);

}  // namespace korvane::stage_prompt::texts
