// The architecture passes, the release completion modes and the
// implementation's loop-back, re-opening and phase reminders.
#include "pipeline/stage_prompt/prompt_texts.h"

namespace korvane::stage_prompt::texts {

// Builds instruction texts for a stage agent as plain strings: no function here reads a file or
// keeps state, and what a caller passes in is pasted as it stands. The architecture texts follow a
// two-pass sequence, in which the decisions pass ends in a stop and the full pass is also embedded
// in two texts that lead straight into it. The phase functions take a PhasePlan value and choose
// wording that fits the state of the plan. Tool names and argument names are part of the text the
// agent acts on, so renaming a tool means changing its mentions here too.
std::string pass1_text() {
  // The raw literal keeps its line breaks as typed and ends at the first closing parenthesis
  // directly followed by a double quote, so added text must not contain that pair.
  return R"(## Pass 1 of 2: Decisions

Your ONLY job is to surface the open technical questions and decisions the builder must settle before the full architecture can be written. Do not write the full architecture, data models, scorecard or phases in this pass.

For each decision, in BUSINESS LANGUAGE:
- what needs deciding, and why it matters;
- two concrete recommended options (closed choices), each with a one-line elaboration, one of them soft-tagged as recommended (never pre-select);
- room for a freeform answer.

Push the decisions with `korvane_update_architecture_intel` and pass="decisions" (an empty decisions list when nothing is open), then call `korvane_request_review` with a one-line summary and STOP. Do NOT call the generic `korvane_update_stage_content` for this stage.)";
}

// autonomous_architecture_text and decisions_approved_text both append this text, so an edit here
// changes three prompts at once. Wording that fits just one of them belongs in that function's own
// prefix.
std::string pass2_text() {
  return R"(## Pass 2 of 2: Full Architecture

Push the full architecture with `korvane_update_architecture_intel` and pass="full". The payload holds:
- summary: the architecture at a business level;
- scorecard: counts of new files, modules, functions, reusable components and changes, each with its drill-down items;
- diagram: an optional Mermaid diagram — omit / null when it adds no clarity;
- phases: each with Scope, Files, Verification and Estimated effort.

Every requirement maps to a phase and acceptance criteria stay verifiable. The phase numbers MUST match the phase numbers scope declared under `## Implementation Phases` (the validator reports `phase_count_mismatch` otherwise). Then call `korvane_log_decision` for each material decision and `korvane_request_review`. Do not use the generic `korvane_update_stage_content` for this stage.)";
}

// Leaves out pass1_text altogether, so the agent gets no instruction to stop for decisions. The
// prefix ends in a blank line to keep the appended heading at the start of its own block.
std::string autonomous_architecture_text() {
  return "## Mode: Autonomous\n\nComplete the architecture in a single full pass without asking questions or waiting "
         "for human input.\n\n" +
         pass2_text();
}

// The word "above" makes this text depend on its position: the approved decisions must come
// earlier in the same prompt.
std::string decisions_approved_text() {
  return "The builder has approved your first-pass decisions (above). Proceed directly to the full architecture — do "
         "not re-ask the decisions.\n\n" +
         pass2_text();
}

// The pass name is inserted unchecked, so "full" yields "within the CURRENT pass (full)". It has
// to name the pass the agent is already in, because the text forbids switching.
std::string architecture_feedback_text(std::string_view feedback, std::string_view pass) {
  return "## Pending Feedback to Apply\n" + std::string(feedback) +
         "\n\nApply this feedback now within the CURRENT pass (" + std::string(pass) +
         "). Do not switch passes. Update the intel via `korvane_update_architecture_intel` (incrementing the "
         "revision), then call `korvane_request_review` to re-arm the approve button.";
}

// Contradicts pull_request_completion_text on merging and on `pr_url`, so a prompt can carry just
// one of the two. The step number points to a list outside this text and must follow any
// renumbering there.
std::string merge_completion_text() {
  return R"(## Completion Mode

This project completes tasks by MERGING the feature branch into the base branch. Push the feature branch (step 3) and let the orchestrator merge it. Do NOT open a pull request and do NOT pass `pr_url` to `korvane_request_review`.)";
}

// Whether `pr_url` is passed depends on the host: omitted on GitHub, required elsewhere. The
// `<task-id>` part is literal text for the agent to read, not filled in here.
std::string pull_request_completion_text() {
  return R"(## Completion Mode

This project completes tasks by OPENING A PULL REQUEST, not by merging. The orchestrator skips the merge and keeps the remote branch.

- Push the feature branch. A failed push is reported to the builder and completion is not signalled.
- On GitHub the backend resolves the pull request for `feature/<task-id>` against the base branch itself: it reuses an open one of this project's `gh` identity or creates a ready, non-draft one, and records `pull_request_opened`. Do not run `gh pr create` and pass no `pr_url`.
- On other hosts, open the merge request with the host CLI (`glab mr create` or the Bitbucket equivalent) and pass `pr_url` and `pr_base_branch` to `korvane_request_review`.
- When `korvane_request_review` reports a resolution error, surface it to the builder; do not retry blindly.)";
}

// The detail comes last, so a value of several lines runs on at the end without splitting the
// other three fields.
std::string loop_back_pass(std::string_view from, std::string_view actor, std::string_view reason,
                           std::string_view detail) {
  return "## Loop-Back Pass\n\nYou are running in a LOOP-BACK pass. Do NOT restart from scratch — focus on the most "
         "recent entry below and the specific failure it describes.\n\nMost recent loop-back:\n- From: " +
         std::string(from) + "\n- Actor: " + std::string(actor) + "\n- Reason: " + std::string(reason) +
         "\n- Detail: " + std::string(detail);
}

std::string reopened_block(std::string_view instructions) {
  std::string text = "## Re-Opened Task\n\n";
  // The two variants differ in what defines the remaining work: without instructions the agent
  // derives it from the code and task.md, otherwise the text given at the end decides.
  if (instructions.empty())
    return text +
           "The builder re-opened this archived task to continue the work. Its workspace and feature branch have been "
           "restored, and no new instructions were provided. Do NOT restart from phase 1 — review the existing code "
           "and task.md to determine what remains, and continue the work.";
  return text +
         "The builder re-opened this archived task to continue the work. Its workspace and feature branch have been "
         "restored. Do NOT restart from phase 1 — review the existing code and task.md, then carry out the new "
         "instructions below:\n\n" +
         std::string(instructions);
}

// Here phase counts from zero while total_phases is a plain count. The phase matters for
// in_progress alone, and the total for in_progress and complete.
std::string phase_context(PhasePlan plan, std::uint64_t phase, std::uint64_t total_phases) {
  const std::string heading = "## Phase Context\n\n";
  switch (plan) {
    case PhasePlan::unknown: return heading + "Current phase: 1 of 1";
    case PhasePlan::in_progress:
      // Adding one turns the zero-based index into the number shown: phase 2 with a total of 5
      // reads "Current phase: 3 of 5".
      return heading + "Current phase: " + std::to_string(phase + 1) + " of " + std::to_string(total_phases);
    // Ignores phase and shows the total twice, so a finished plan of 4 reads "4 of 4" instead of
    // counting past its last phase.
    case PhasePlan::complete:
      // The final-phase answer of korvane_phase_complete expects the last phase's number.
      return heading + "Current phase: " + std::to_string(total_phases) + " of " + std::to_string(total_phases) +
             " (every phase of the plan is complete)";
    // Leaves the switch for the text below it, which also gives the function a return value on the
    // path after the switch.
    case PhasePlan::none: break;
  }
  return heading +
         "This task's plan has no phases. Implement the task as one piece, report the tests with "
         "`korvane_report_test_results`, and end with `korvane_request_review`. Do not call the phase tools "
         "(`korvane_phase_complete`, `korvane_request_phase_approval`): without a phased plan they refuse.";
}

// Needs no current phase: the one number it prints is the total, in the text for a complete plan.
std::string phase_completion_reminder(PhasePlan plan, std::uint64_t total_phases) {
  if (plan == PhasePlan::none)
    return R"(## Completion Reminder

This task has no phases to complete or approve. When the work is done, run the check suite, call `korvane_report_test_results`, then call `korvane_request_review` with a summary of the work and STOP.
- Do not call `korvane_phase_complete` or `korvane_request_phase_approval`: they refuse a task without a phased plan.
- A `Request changes` arrives as a new user message in this same session: apply it as a revision round (step 16b), ending with `korvane_revision_complete`.)";
  // Prints the same number that phase_context shows for a complete plan, so both texts name one
  // phase: a total of 4 gives `phase` 4 here and "4 of 4" there.
  if (plan == PhasePlan::complete)
    return "## Completion Reminder\n\nEvery phase of this task's plan is already complete and approved. When this "
           "pass's work is done, call `korvane_report_test_results`, then `korvane_phase_complete` with `phase` " +
           std::to_string(total_phases) +
           " (it records nothing more), then end with `korvane_request_review`.\n- Do not call "
           "`korvane_request_phase_approval`: it refuses once every phase is approved.";
  // Both unknown and in_progress arrive here. The braces in the commit message are literal, since
  // no formatting runs over this string; the agent sees `{N+1}` exactly as written.
  return R"(## Phase Completion Reminder

When the phase's work is done, call `korvane_report_test_results` and then `korvane_phase_complete` BEFORE presenting the manual test list. After `korvane_submit_manual_tests`, call `korvane_request_phase_approval`, then STOP and exit.
- Do not call `korvane_phase_complete` twice, do not start the next phase and do not call `korvane_request_review`. The orchestrator launches a fresh implementer session for the next phase once the builder approves.
- The last phase ends the same way: the builder's approval of it completes the implementation stage. Do not call `korvane_request_review` after it; the review gate refuses it until every phase is approved.
- Do not commit the phase-completion sweep yourself: the approval creates the `feat({task-id}): phase {N+1} — {phase title}` commit. Leave the working tree dirty when you exit.

## Phase Revision Reminder

A `Request changes` arrives as a new user message in this same session. After applying it, call `korvane_submit_manual_tests` again and `korvane_request_phase_approval` a second time. Do not call `korvane_phase_complete` again. Per-revision commits (step 16b) still happen inline.)";
}

}  // namespace korvane::stage_prompt::texts
