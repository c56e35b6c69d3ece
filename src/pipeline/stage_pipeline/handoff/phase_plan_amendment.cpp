// One amendment of a task's phase plan.
#include "pipeline/stage_pipeline/handoff/phase_plan_amendment.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "base/utf8.h"
#include "store/task_store/task_document_rewrite.h"
#include "pipeline/stage_pipeline/handoff/phase_events.h"
#include "store/task_store/derived_status.h"
#include "store/task_store/state_file.h"
#include "pipeline/validators/markdown_lines.h"
#include "pipeline/validators/stage_markdown_rules.h"

namespace korvane::stage_pipeline {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string number_text(std::uint32_t n) { return std::to_string(n); }

Result<void> check_arguments(const PlanAmendment& amendment) {
  // White space alone counts as missing. These checks need no file, so they run before the lock is
  // taken; phase_content is checked later, in new_block.
  if (trim_white_space(amendment.rationale).empty())
    return fail("Missing required argument: rationale. Pass a non-empty explanation of why the amendment is sound.");
  if (trim_white_space(amendment.builder_request_quote).empty())
    return fail(
        "Missing required argument: builder_request_quote. Pass the literal text of the builder's request that "
        "motivated this amendment.");
  // Demanded for an add alone, as a new phase has no older text to fall back on; a replace without
  // it keeps the entry's outcome.
  if (amendment.operation == PlanOperation::add &&
      (!amendment.phase_outcome || trim_white_space(*amendment.phase_outcome).empty()))
    return fail(
        "Missing required argument: phase_outcome (required for operation 'add'). Pass 1-2 sentences in plain "
        "language describing who benefits and what changes for the user \u2014 no file paths, no jargon.");
  return {};
}

Result<PhaseBlock> new_block(const PlanAmendment& amendment, std::string_view operation_text) {
  if (!amendment.phase_content)
    return fail("Missing required argument: phase_content (required for operation '" + std::string(operation_text) +
                "').");
  auto block = KORVANE_TRY(parse_phase_content_heading(*amendment.phase_content));
  // Renumbering would overwrite a wrong number silently, so a block headed "### Phase 4:" sent for
  // phase 3 is refused while the mismatch can still be seen.
  if (block.number != amendment.phase_number) {
    const std::string n = number_text(amendment.phase_number);
    std::string text =
        "phase_content heading '### Phase " + number_text(block.number) + ":' does not match phase_number=" + n + ". ";
    text += amendment.operation == PlanOperation::add
                ? "The provided block must start with '### Phase " + n + ":' to keep renumbering deterministic."
                : "The replacement block must start with '### Phase " + n + ":'.";
    return fail(std::move(text));
  }
  return block;
}

// The operation on the block list, with its refusals.
Result<void> edit_blocks(std::vector<PhaseBlock>& blocks, const PhasePlan& plan, const PlanAmendment& amendment) {
  const std::size_t existing = blocks.size();
  const std::uint32_t n = amendment.phase_number;
  // From the count starting at 1 to a list position: phase 3 is index 2.
  const std::size_t index = n - 1;
  switch (amendment.operation) {
    case PlanOperation::add: {
      // One past the end is allowed and appends: with 3 phases, 4 is accepted and 5 refused.
      if (n > existing + 1)
        return fail("Invalid phase_number " + number_text(n) + " for add: must be between 1 and " +
                    std::to_string(existing + 1) +
                    " (existing total + 1). Inserting past that leaves a numbering gap.");
      auto block = KORVANE_TRY(new_block(amendment, "add"));
      // Counted but written nowhere would leave the plan and its count apart.
      if (!plan.has_section)
        return fail(
            "Cannot add a phase: task.md has no \"## Implementation Phases\" section. Write the scope's phase plan "
            "with korvane_update_scope first.");
      blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(index), std::move(block));
      return {};
    }
    case PlanOperation::replace: {
      // Here the phase must exist: with 3 phases, 3 is the highest number accepted.
      if (n > existing)
        return fail("Invalid phase_number " + number_text(n) + " for replace: only " + std::to_string(existing) +
                    " phase(s) currently exist.");
      blocks[index] = KORVANE_TRY(new_block(amendment, "replace"));
      return {};
    }
    case PlanOperation::remove:
      if (n > existing)
        return fail("Invalid phase_number " + number_text(n) + " for remove: only " + std::to_string(existing) +
                    " phase(s) currently exist.");
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(index));
      return {};
  }
  return {};
}

validators::NeedsArchitecture needs_architecture_of(const fs::path& task_folder) {
  // A state that can't be read and a value not set both become unknown, so this lookup itself
  // refuses nothing.
  auto state = task_store::read_state_json(task_folder);
  if (!state || !state->needs_architecture) return validators::NeedsArchitecture::unknown;
  return *state->needs_architecture ? validators::NeedsArchitecture::yes : validators::NeedsArchitecture::no;
}

// Keeps the pending approval on the phase it was asked for, and never lets
// the pointer count a phase as approved that was not.
void move_phase_pointer(records::StateJson& state, const PlanAmendment& amendment, std::uint32_t new_total,
                        const std::vector<PhaseBlock>& blocks, const std::string& now,
                        const worktree::GitTimeLimits& limits) {
  const std::uint32_t p = state.phase;
  const std::uint32_t at = amendment.phase_number - 1;  // the 0-based index edited
  // Worked out before the switch, which changes the very events it is read from.
  const bool awaiting =
      task_store::phase_status_from_events(state.events, p) == records::PhaseStatus::awaiting_approval;
  switch (amendment.operation) {
    case PlanOperation::add:
      // Blocks from the insertion on move up by one, and the pointer follows its own: pointer 2
      // and phase_number 2 (index 1) give 3. An insertion right at the pointer moves it only when
      // approval is pending; otherwise the pointer stays and the new block becomes the current
      // phase.
      if (at < p || (at == p && awaiting)) {
        if (awaiting) update_phase_awaiting_approval_event(state.events, p, p + 1);
        state.phase = p + 1;
      }
      break;
    case PlanOperation::replace:
      // The pending request was for the old block, so a new event asks again with the new title
      // and a fresh snapshot. Replacing a phase that is not pending leaves pointer and events
      // alone.
      if (at == p && awaiting) {
        const std::string title = p < blocks.size() ? blocks[p].title : std::string();
        std::optional<fs::path> worktree;
        if (state.worktree_path) worktree = fs::path(*state.worktree_path);
        append_phase_awaiting_approval_event(state.events, p, title, worktree, now, limits);
      }
      break;
    case PlanOperation::remove:
      // The blocks behind the removed one move down, so pointer 2 becomes 1 when phase 1 goes. The
      // pointer is at least 1 here, as it is greater than `at`, so the subtraction can't wrap.
      if (at < p) {
        if (awaiting) update_phase_awaiting_approval_event(state.events, p, p - 1);
        state.phase = p - 1;
      } else if (at == p && awaiting) {
        append_work_resumed_event(state.events, p, now);
      }
      break;
  }
  // A pointer equal to the count means no phase is left, the highest value allowed: a stored 5
  // with 3 blocks becomes 3.
  state.phase = std::min(state.phase, new_total);
}

}  // namespace

Result<AmendedPlan> apply_phase_plan_amendment(const fs::path& task_folder, const PlanAmendment& amendment,
                                               const worktree::GitTimeLimits& limits) {
  KORVANE_TRY(check_arguments(amendment));
  // task.md and state.json change together: nothing else of the task may land in between.
  const auto held = KORVANE_TRY(task_store::lock_task_files(task_folder));
  auto document = KORVANE_TRY(task_store::read_task_document(task_folder));

  const PhasePlan plan = read_phase_plan(document.body);
  // A copy, so `plan` keeps the section flag and preamble as they were read.
  std::vector<PhaseBlock> blocks = plan.blocks;
  KORVANE_TRY(edit_blocks(blocks, plan, amendment));
  // Must follow the edit and precede the outcomes, whose placeholders take their numbers from the
  // blocks.
  renumber_phase_blocks(blocks);
  const auto outcomes = rebuild_phase_outcomes(read_phase_outcomes(document.body), amendment.operation,
                                               amendment.phase_number, blocks, amendment.phase_outcome);
  std::string body =
      replace_markdown_section(document.body, kImplementationPhasesHeading, join_phase_plan(plan.preamble, blocks));
  // Works on the result of the first replacement; starting from document.body again would lose the
  // new phases.
  body = replace_markdown_section(body, kPhaseOutcomesHeading, format_phase_outcome_bullet(outcomes));

  // Phase numbers come from the new body, so the check sees the plan as it would be stored. A
  // violation returns before the first write, with both files as they were.
  const validators::StageCheckContext context{validators::scope_phase_numbers(body),
                                              needs_architecture_of(task_folder)};
  if (auto violations = validators::validate_stage_markdown("scope", body, context); !violations.empty())
    return fail(validators::format_taskmd_violations(violations));

  const auto new_total = static_cast<std::uint32_t>(blocks.size());
  // The count is kept in the frontmatter and in the state; both take it from the edited block
  // list.
  document.frontmatter.total_phases = new_total;
  KORVANE_TRY(task_store::rewrite_task_document(task_folder, document.frontmatter, body));

  auto state = KORVANE_TRY(task_store::read_state_json(task_folder));
  const std::string now = now_iso8601();
  state.updated_at = now;
  // Gets the edited blocks, since a renewed approval request needs the title as it is after the
  // change.
  move_phase_pointer(state, amendment, new_total, blocks, now, limits);
  state.total_phases = new_total;
  const std::string operation(plan_operation_name(amendment.operation));
  state.events.push_back(json{{"builder_request_quote", amendment.builder_request_quote},
                              {"new_total_phases", new_total},
                              {"operation", operation},
                              {"phase_number", amendment.phase_number},
                              {"rationale", amendment.rationale},
                              {"timestamp", now},
                              {"type", "phase_plan_amended"}});
  // The same amendment entered a second time as a general decision, with the same quote, rationale
  // and time.
  json decision{
      {"alternatives_considered", json::array()},
      {"builder_request_quote", amendment.builder_request_quote},
      {"decision", "Phase plan amended (" + operation + " phase " + number_text(amendment.phase_number) + ")"},
      {"rationale", amendment.rationale},
      {"timestamp", now},
      {"type", "decision"}};
  if (amendment.operation != PlanOperation::remove) {
    decision["phase"] = amendment.phase_number;
  } else if (new_total > 0) {
    // A removed phase can't be named, so the decision points to the one now in its place, or to
    // the last: removing phase 4 of 4 gives 3. With no phases left the key is omitted.
    decision["phase"] = std::min(amendment.phase_number, new_total);
  }
  state.events.push_back(std::move(decision));
  KORVANE_TRY(task_store::write_state_json(task_folder, state));
  return AmendedPlan{new_total, std::move(body)};
}

}  // namespace korvane::stage_pipeline
