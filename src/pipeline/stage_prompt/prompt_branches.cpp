// The scope, architecture and general branches of the stage prompt.
#include "pipeline/stage_prompt/prompt_branches.h"

#include <nlohmann/json.hpp>

#include "base/text_lines.h"
#include "base/utf8.h"
#include "store/config/config_file.h"
#include "pipeline/stage_prompt/context_blocks.h"
#include "pipeline/stage_prompt/markdown_section.h"
#include "pipeline/stage_prompt/prompt_blocks.h"
#include "pipeline/stage_prompt/prompt_texts.h"
#include "pipeline/stage_prompt/task_events.h"
#include "pipeline/stage_prompt/task_text.h"
#include "store/task_store/state_file.h"

namespace korvane::stage_prompt {
namespace {

// Assembles the body of a stage prompt as a list of text blocks joined by blank lines. The scope
// and architecture branches read task.md, pick blocks by launch mode and finish through
// with_tail_a. The general branch works from the task state instead, and switches from the list to
// appending to a string once it needs its own order at the end. A state that cannot be read only
// costs the blocks built from it. Optional blocks go through add, which skips an absent one so
// that no empty gap appears in the joined text.
void add(std::vector<std::string>& parts, std::optional<std::string> part) {
  if (part) parts.push_back(std::move(*part));
}

// Blank text gives nullopt rather than a heading with nothing under it. The text is trimmed, so
// the joined prompt keeps exactly one blank line between blocks.
std::optional<std::string> headed_if_not_empty(std::string_view heading, std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(heading) + "\n" + std::string(trimmed);
}

// Order A: the common tail, then the worktree status.
std::string with_tail_a(const PromptRequest& request, std::vector<std::string> parts) {
  for (auto& block : common_tail(request)) parts.push_back(std::move(block));
  add(parts, request.worktree_status);
  return join_texts(parts, "\n\n");
}

// Drops the reason for a failed read. The callers treat the state as optional and still produce a
// prompt without it.
std::optional<records::StateJson> reread_state(const PromptRequest& request) {
  auto state = task_store::read_state_json(task_folder_of(request.root, request.task_id));
  if (!state) return std::nullopt;
  return std::move(*state);
}

// The gates read a count of 0 as "no phased plan" and a phase at the count as
// "every phase done"; the prompt says the same.
texts::PhasePlan phase_plan_of(const std::optional<records::StateJson>& state) {
  if (!state) return texts::PhasePlan::unknown;
  // Has to be tested before the comparison below: with 0 phases, phase 0 would satisfy 0 >= 0 and
  // a task without a plan would be reported as complete. With 3 phases, stored phases 0 to 2 are
  // in progress and 3 is complete.
  if (state->total_phases == 0) return texts::PhasePlan::none;
  if (state->phase >= state->total_phases) return texts::PhasePlan::complete;
  return texts::PhasePlan::in_progress;
}

// ---- Scope ----

std::string description_part(std::string_view body) {
  std::string joined;
  bool first = true;
  for (std::string_view line : split_lines(body)) {
    // The flag cannot be replaced by testing whether joined is empty: after a blank first line
    // joined is still empty, and the separator before the second line would be lost.
    if (!first) joined += "\n";
    first = false;
    joined += line;
  }
  const std::string_view trimmed = trim_white_space(joined);
  return trimmed.empty() ? std::string(texts::kNewTaskDescription) : std::string(trimmed);
}

// ---- Architecture ----

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  // Returns null for a value that is not an object as well as for a missing key, so lookups on
  // loosely shaped JSON need no check of their own. The pointer refers into the given object and
  // is valid only while that object lives unchanged.
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string option_label(const nlohmann::json& option) { return event_text(option, "label").value_or(""); }

// Takes the first option whose recommended flag is the boolean true, else the first in the list.
// For options A, B (recommended) and C it gives B's label; with no flag set, A's. A missing or
// empty list gives an empty string.
std::string fallback_choice(const nlohmann::json& decision) {
  const auto* options = member(decision, "options");
  if (!options || !options->is_array() || options->empty()) return "";
  for (const auto& option : *options) {
    const auto* recommended = member(option, "recommended");
    if (recommended && recommended->is_boolean() && recommended->get<bool>()) return option_label(option);
  }
  return option_label(options->front());
}

// Finds the builder's answer under the decision's id and reads it according to its kind: a picked
// option's label, or trimmed free text. With no answer, or one of another kind, the decision's own
// options supply the choice.
std::string decision_choice(const nlohmann::json& decision, const nlohmann::json* answers) {
  const auto id = event_text(decision, "id");
  const auto* answer = id && answers ? member(*answers, *id) : nullptr;
  // A kind can be present only when answer is not null, so the branches below may dereference
  // answer after comparing kind alone; an absent kind equals neither string.
  const auto kind = answer ? event_text(*answer, "kind") : std::nullopt;
  if (kind == "option") {
    const auto index = event_integer(*answer, "optionIndex");
    const auto* options = member(decision, "options");
    // With three options the indexes 0 to 2 are accepted, while -1 and 3 give an empty choice. A
    // picked option that cannot be resolved does not fall back to the recommended one, which would
    // present a choice the builder did not make.
    if (!index || *index < 0 || !options || !options->is_array() || static_cast<std::size_t>(*index) >= options->size())
      return "";
    return option_label((*options)[static_cast<std::size_t>(*index)]);
  }
  if (kind == "freeform") return std::string(trim_white_space(event_text(*answer, "text").value_or("")));
  return fallback_choice(decision);
}

std::optional<std::string> approved_decisions(const std::optional<records::StateJson>& state,
                                              const std::optional<std::string>& current_architecture) {
  // Points into the caller's state, which must outlive the pointers derived from it below.
  const nlohmann::json* intel = state && state->architecture_intel ? &*state->architecture_intel : nullptr;
  const auto* decisions = intel ? member(*intel, "decisions") : nullptr;
  // The structured record is used only when its pass is "decisions" and its decisions form an
  // array. Otherwise the task body's architecture section stands in, and without that the block is
  // left out.
  if (intel && event_text(*intel, "pass") == "decisions" && decisions && decisions->is_array()) {
    std::string text = "## Approved Decisions\n";
    // An empty array is a result in its own right, not missing data: the prompt states that
    // nothing is open instead of turning to the architecture section.
    if (decisions->empty()) return text + "\n_The builder confirmed there are no open architecture decisions._\n";
    const auto* answers = member(*intel, "answers");
    // Answers are looked up by decision id, so anything but an object counts as no answers, and
    // each decision then shows its recommended or first option.
    if (answers && !answers->is_object()) answers = nullptr;
    std::size_t number = 1;
    for (const auto& decision : *decisions) {
      const std::string what(trim_white_space(event_text(decision, "what").value_or("")));
      text +=
          "\n" + std::to_string(number++) + ". " + what + "\n   Decision: " + decision_choice(decision, answers) + "\n";
    }
    return text;
  }
  if (current_architecture) return "## Approved Decisions\n" + *current_architecture;
  return std::nullopt;
}

// The pass an earlier launch of this architecture stage ran, else what the body suggests.
std::string continued_pass(const std::optional<records::StateJson>& state, std::string_view body) {
  if (state) {
    // The newest launch with a telling mode wins. Launches in other modes, such as "continue", do
    // not end the search: for start, approve_initial, continue the last is skipped and
    // approve_initial gives "full".
    for (auto event = state->events.rbegin(); event != state->events.rend(); ++event) {
      if (event_text(*event, "type") != "stage_agent_started" || event_text(*event, "stage") != "architecture")
        continue;
      const auto mode = event_text(*event, "mode");
      if (mode == "start") return "decisions";
      if (mode == "autonomous" || mode == "approve_initial") return "full";
    }
  }
  // Reached when the state is missing or no event settles the pass. The phases heading in the body
  // is then taken as the sign that the full pass had begun.
  return body.find("### Implementation Phases") != std::string_view::npos ? "full" : "decisions";
}

// ---- General ----

std::optional<std::string> mid_flight_amendments(const records::StateJson& state) {
  std::vector<std::string> lines;
  for (const auto& event : state.events) {
    if (event_text(event, "type") != "scope_amended_mid_stage") continue;
    lines.push_back("- (revision " + std::to_string(event_integer(event, "revision").value_or(0)) + ", while in " +
                    event_text(event, "stage_at_amendment").value_or("unknown") + ", by " +
                    actor_text(event, "builder") + ") " + event_text(event, "change_summary").value_or(""));
  }
  if (lines.empty()) return std::nullopt;
  // The heading and count go in last because the count comes from the list itself. The arguments
  // are evaluated before the insertion, so two amendments read "2 amendment(s)" although the list
  // then holds four lines.
  lines.insert(lines.begin(),
               {"## Mid-Flight Scope Amendments",
                std::to_string(lines.size()) +
                    " amendment(s) landed while the task was past scoping. Judge the work against the "
                    "post-amendment scope, but flag any change that genuinely warrants backwards work:"});
  return join_texts(lines, "\n");
}

std::string loop_back_pass_of(const nlohmann::json& event) {
  const auto* actor = member(event, "actor");
  const auto kind = actor ? event_text(*actor, "kind") : std::nullopt;
  // A user is named by the bare word "user"; for other kinds, or none, actor_text supplies the
  // wording.
  const std::string actor_word = kind == "user" ? "user" : actor_text(event, "unknown");
  const std::string detail = event_text(event, "detail").value_or("");
  return texts::loop_back_pass(event_text(event, "from_stage").value_or("review"), actor_word,
                               event_text(event, "reason").value_or("(none)"), detail.empty() ? "(none)" : detail);
}

std::optional<std::string> drift_pass(const records::StateJson& state, std::string_view stage) {
  // Both event types are searched together so that a later resolution cancels a detection.
  // Detected then resolved gives no block; resolved then detected gives one.
  const auto* event = newest_event(state.events, [](std::string_view type) {
    return type == "worktree_drift_resolved" || type == "worktree_drift_detected";
  });
  if (!event || event_text(*event, "type") != "worktree_drift_detected") return std::nullopt;
  const texts::DriftSnapshot drift{
      event_text(*event, "what_changed").value_or("worktree state"),
      event_text(*event, "stale_worktree_head").value_or(""),
      event_text(*event, "stale_worktree_status_digest").value_or(""),
      event_text(*event, "current_worktree_head").value_or(""),
      event_text(*event, "current_worktree_status_digest").value_or(""),
  };
  const auto event_stage = event_text(*event, "stage");
  // Drift recorded under another stage gets the carry-forward text, which names both stages. An
  // event without a stage is treated as belonging to the stage being launched.
  if (event_stage && *event_stage != stage) return texts::drift_carry_forward_pass(*event_stage, stage, drift);
  const auto phase = event_integer(*event, "phase");
  // A recorded phase of 0 or more selects the phase gate; a missing or negative one selects the
  // stage-advance gate.
  return texts::drift_gate_pass(phase && *phase >= 0, drift);
}

}  // namespace

Result<std::string> scope_prompt_body(const PromptRequest& request) {
  const TaskText task = KORVANE_TRY(read_task_text(request.root, request.task_id));
  const auto brief = extract_markdown_section(task.body, "## Story Brief");
  // The fetch step is added only in the two workflow branches below, and only when the marker
  // stands inside the Story Brief; the same words elsewhere in the body do not count.
  const bool imported = brief && brief->find("**Imported Issue**") != std::string::npos;

  std::vector<std::string> parts{texts::await_tools(), texts::load_context(request.task_id)};
  if (request.mode == "approve_initial") {
    add(parts, headed_if_not_empty("## Approved Intent Check", task.body));
    add(parts, open_question_answers(request.root, request.task_id));
    parts.push_back(texts::approved_intent_text());
  } else if (request.mode == "continue") {
    add(parts, headed_if_not_empty("## Current Scope", task.body));
    add(parts, open_question_answers(request.root, request.task_id));
    const auto feedback = pending_feedback(request.root, request.task_id);
    // Feedback replaces the refine text rather than joining it: one tells the agent to apply the
    // changes without asking, the other to ask the builder what to change.
    parts.push_back(feedback ? texts::scope_feedback_text(*feedback) : texts::refine_text());
  } else if (request.mode == "autonomous") {
    // The body is quoted only when it has no Story Brief. With a brief, the agent gets the task
    // text through the context call that load_context demands.
    if (!brief) parts.push_back(description_part(task.body));
    parts.push_back(texts::autonomous_scope_workflow(imported ? texts::autonomous_fetch_text() : ""));
  } else {
    if (!brief) parts.push_back(description_part(task.body));
    parts.push_back(texts::supervised_scope_workflow(imported ? texts::supervised_fetch_text() : ""));
  }
  return with_tail_a(request, std::move(parts));
}

Result<std::string> architecture_prompt_body(const PromptRequest& request) {
  const TaskText task = KORVANE_TRY(read_task_text(request.root, request.task_id));
  const auto current_architecture = extract_markdown_section(task.body, "## Architecture");
  const auto state = reread_state(request);

  std::vector<std::string> parts{texts::await_tools(), texts::load_context(request.task_id)};
  if (request.mode == "continue") {
    // The pass is settled once and used for both the feedback and the instructions, so the two
    // cannot name different passes.
    const std::string pass = continued_pass(state, task.body);
    if (current_architecture) parts.push_back("## Current Architecture\n" + *current_architecture);
    // Unlike in the scope branch, feedback comes in addition to the pass instructions, which
    // follow it.
    if (auto feedback = pending_feedback(request.root, request.task_id))
      parts.push_back(texts::architecture_feedback_text(*feedback, pass));
    parts.push_back(pass == "full" ? texts::pass2_text() : texts::pass1_text());
  } else if (request.mode == "autonomous") {
    parts.push_back(texts::autonomous_architecture_text());
  } else if (request.mode == "approve_initial") {
    add(parts, approved_decisions(state, current_architecture));
    parts.push_back(texts::decisions_approved_text());
  } else {
    parts.push_back(texts::pass1_text());
  }
  return with_tail_a(request, std::move(parts));
}

std::string general_prompt_body(const PromptRequest& request) {
  const std::string_view stage = request.stage;
  const bool implementation = stage == "implementation";
  const bool review_or_release = stage == "review" || stage == "release";
  const auto state = reread_state(request);

  std::vector<std::string> parts{texts::await_tools(), texts::load_context(request.task_id)};
  if (state && (implementation || review_or_release)) add(parts, loop_back_history_section(state->loop_back_history));
  if (state && review_or_release) add(parts, mid_flight_amendments(*state));
  if (stage == "release")
    parts.push_back(config::configured_completion_mode(request.root / ".korvane") == "pull_request"
                        ? texts::pull_request_completion_text()
                        : texts::merge_completion_text());
  const texts::PhasePlan plan = phase_plan_of(state);
  // Without a readable state the plan is unknown and the numbers passed on are phase 0 of 1, which
  // the prompt words as phase 1 of 1.
  const std::uint64_t total_phases = state ? state->total_phases : 1;
  if (implementation) parts.push_back(texts::phase_context(plan, state ? state->phase : 0, total_phases));
  // The pass's own heading goes right after the wait for korvane's tools, which stays first.
  if (implementation && state) {
    const auto* decisive =
        newest_event(state->events, [](std::string_view type) { return type != "stage_agent_started"; });
    const auto type = decisive ? event_text(*decisive, "type") : std::nullopt;
    if (type == "stage_looped_back") {
      parts.insert(parts.begin() + 1, loop_back_pass_of(*decisive));
    } else if (type == "task_reopened") {
      const std::string instructions(trim_white_space(event_text(*decisive, "instructions").value_or("")));
      parts.insert(parts.begin() + 1, texts::reopened_block(instructions));
    }
  }

  std::string text = join_texts(parts, "\n\n");
  // From here the order differs from with_tail_a: the worktree status, the phase reminder and the
  // drift block come before the common tail.
  if (request.worktree_status) text += "\n\n" + *request.worktree_status;
  // Autonomous sessions get their closing instructions from the mode block at the very end, so the
  // builder-in-the-loop reminder is left out for them.
  if (implementation && request.mode != "autonomous")
    text += "\n\n" + texts::phase_completion_reminder(plan, total_phases);
  if (implementation && state) {
    if (auto drift = drift_pass(*state, stage)) text += "\n\n" + *drift;
  }
  for (const auto& block : common_tail(request)) text += "\n\n" + block;
  // Comes after the common tail, so the mode's instructions are the last thing the agent reads.
  if (request.mode == "autonomous")
    text += "\n\n" + (implementation ? texts::autonomous_implementation_text(plan) : texts::autonomous_stage_text());
  return text;
}

}  // namespace korvane::stage_prompt
