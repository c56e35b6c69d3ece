// Derivations over a task's event log; linear scans that allocate nothing
// except the texts they answer.
#include "store/task_store/derived_status.h"

#include <nlohmann/json.hpp>

namespace korvane::task_store {
namespace {

using Events = std::vector<nlohmann::json>;
using records::PhaseStatus;
using records::StageStatus;

bool has_event_text(const nlohmann::json& event, const char* key) { return text_member(event, key).has_value(); }

std::string_view type_of(const nlohmann::json& event) { return event_text(event, "type"); }

// Only a JSON integer that is not negative names a phase.
bool phase_is(const nlohmann::json& event, std::uint32_t phase) {
  if (!event.is_object()) return false;
  auto found = event.find("phase");
  if (found == event.end()) return false;
  // Unsigned is tested first because is_number_integer is also true for unsigned values, and a
  // very large one would not fit int64. Comparing in 64 bits avoids narrowing: 4294967297 does not
  // match phase 1. A float such as 2.0 or the text "2" names no phase.
  if (found->is_number_unsigned()) return found->get<std::uint64_t>() == phase;
  if (found->is_number_integer()) {
    auto value = found->get<std::int64_t>();
    return value >= 0 && static_cast<std::uint64_t>(value) == phase;
  }
  return false;
}

// Each member is looked up once: these run for every event of every listed task.
bool of_stage(const nlohmann::json& event, std::string_view stage) { return text_member(event, "stage") == stage; }

// Compares optionals, so an absent member differs from every text, even an empty `stage`;
// event_text would make the two look alike.
bool is(const nlohmann::json& event, std::string_view type, std::string_view stage) {
  return text_member(event, "type") == type && of_stage(event, stage);
}

// Works in three steps: find the newest agent start, note what happened after it, and, if the work
// was completed, compare the newest resume with the newest completion.
StageStatus status_from_events(const Events& events, std::string_view stage) {
  if (events.empty()) return StageStatus::not_started;

  // Window: the events after the newest agent start of the stage (all when none).
  std::size_t window_begin = 0;
  bool started = false;
  for (std::size_t i = events.size(); i-- > 0;) {
    if (is(events[i], "stage_agent_started", stage)) {
      // Nothing follows the start, so the agent is still at work and no window needs scanning.
      if (i + 1 == events.size()) return StageStatus::in_progress;
      window_begin = i + 1;
      started = true;
      break;
    }
  }

  bool changes_requested = false;
  bool revision_or_completion = false;
  bool completed = false;
  for (std::size_t i = window_begin; i < events.size(); ++i) {
    const auto& event = events[i];
    if (is(event, "changes_requested", stage)) changes_requested = true;
    if (is(event, "revision_completed", stage)) revision_or_completion = true;
    if (is(event, "stage_work_complete", stage)) {
      revision_or_completion = true;
      completed = true;
    }
  }
  if (changes_requested && !revision_or_completion) return StageStatus::changes_requested;
  // A revision_completed alone is no completion: start, changes_requested, revision_completed
  // answers in_progress until a stage_work_complete follows.
  if (!completed) {
    // `started` covers the whole list: a start before the window cannot exist.
    return started ? StageStatus::in_progress : StageStatus::not_started;
  }

  const nlohmann::json* resumed = nullptr;
  const nlohmann::json* complete = nullptr;
  // Walks back to window_begin inclusive and keeps the newest resume and completion that carry a
  // timestamp; events without one cannot be compared and are passed over.
  for (std::size_t i = events.size(); i-- > window_begin;) {
    const auto& event = events[i];
    if (!has_event_text(event, "timestamp")) continue;
    if (!resumed && is(event, "work_resumed", stage)) resumed = &event;
    if (!complete && is(event, "stage_work_complete", stage)) complete = &event;
    if (resumed && complete) break;
  }
  if (!resumed) return StageStatus::awaiting_approval;
  // A completion did happen, but without a timestamp to set against the resume, so the resume
  // wins.
  if (!complete) return StageStatus::in_progress;
  // The timestamps are compared as text, which follows time only while they share one format and
  // zone. A resume at "10:05" after a completion at "09:50" is in progress; equal texts leave the
  // stage awaiting approval.
  return event_text(*resumed, "timestamp") > event_text(*complete, "timestamp") ? StageStatus::in_progress
                                                                                : StageStatus::awaiting_approval;
}

}  // namespace

std::string_view event_text(const nlohmann::json& event, const char* key) {
  return text_member(event, key).value_or(std::string_view());
}

std::optional<std::string_view> text_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  // The reference matters: the view points into the JSON value itself, so it lasts only while that
  // value is alive and unchanged. Viewing a copy made by get<std::string>() would dangle.
  return found->get_ref<const std::string&>();
}

StageStatus derive_stage_status(const records::StateJson& state, std::string_view stage, std::string_view mode) {
  // A recorded approval outranks the event log, whatever events came later.
  if (state.stage_approvals && state.stage_approvals->contains(stage)) {
    return StageStatus::approved;
  }
  if (stage == "implementation") {
    // Implementation asks its current phase first, since a phase can wait or be sent back without
    // any event of the stage itself.
    switch (phase_status_from_events(state.events, state.phase)) {
      case PhaseStatus::awaiting_approval: return StageStatus::awaiting_approval;
      case PhaseStatus::changes_requested: return StageStatus::changes_requested;
      // An approved or running phase does not settle the stage. Unless the mode is autonomous,
      // announced manual tests hold it for approval; otherwise the stage's own events decide
      // below.
      default:
        if (mode != "autonomous" && phase_has_manual_tests(state.events, state.phase)) {
          return StageStatus::awaiting_approval;
        }
    }
  }
  return status_from_events(state.events, stage);
}

// Scans from the newest event and stops at the first deciding type, passing over other phases and
// unrelated types. Awaiting approval followed by work_resumed of the same phase is running; a
// work_resumed that names no phase changes nothing.
PhaseStatus phase_status_from_events(const Events& events, std::uint32_t phase) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    const auto text = text_member(*it, "type");
    if (!text || !phase_is(*it, phase)) continue;
    const std::string_view type = *text;
    if (type == "phase_approved") return PhaseStatus::approved;
    if (type == "phase_changes_requested") return PhaseStatus::changes_requested;
    if (type == "phase_awaiting_approval") return PhaseStatus::awaiting_approval;
    if (type == "work_resumed" || type == "worktree_drift_detected") return PhaseStatus::running;
  }
  return PhaseStatus::running;
}

bool phase_has_manual_tests(const Events& events, std::uint32_t phase) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (!phase_is(*it, phase)) continue;
    auto type = type_of(*it);
    if (type == "manual_tests") return true;
    // These are the types that decide in phase_status_from_events, and the two lists must stay in
    // step. Any of them newer than manual_tests ends the hold: manual_tests, then work_resumed,
    // answers false.
    if (type == "phase_awaiting_approval" || type == "phase_changes_requested" || type == "phase_approved" ||
        type == "work_resumed" || type == "worktree_drift_detected") {
      return false;
    }
  }
  return false;
}

// Answers true or none, never false. The newest of the three closing events decides, so a revert
// followed by a later task_cancelled answers none.
std::optional<bool> was_reverted_to_backlog(const Events& events, std::string_view status) {
  if (status != "cancelled") return std::nullopt;
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    auto type = type_of(*it);
    if (type == "task_cancelled" || type == "task_completed") return std::nullopt;
    if (type == "task_reverted_to_backlog") return true;
  }
  return std::nullopt;
}

std::optional<std::string> event_timestamp(const nlohmann::json& event) {
  if (!event.is_object()) return std::nullopt;
  if (auto found = event.find("timestamp"); found != event.end()) {
    if (found->is_string()) return found->get<std::string>();
    return std::nullopt;
  }
  if (auto found = event.find("ts"); found != event.end() && found->is_string()) {
    return found->get<std::string>();
  }
  return std::nullopt;
}

std::optional<std::string> phase_event_timestamp(const Events& events, std::uint32_t phase, std::string_view type) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (text_member(*it, "type") == type && phase_is(*it, phase)) {
      // The newest match is final: if it has no readable timestamp the answer is none, and older
      // matches are not tried.
      return event_timestamp(*it);
    }
  }
  return std::nullopt;
}

std::optional<std::string> stage_event_timestamp(std::span<const nlohmann::json> events, std::string_view stage,
                                                 std::string_view type) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (is(*it, type, stage)) return event_timestamp(*it);
  }
  return std::nullopt;
}

// Walks back from the newest event, so whichever comes first, a hand-back or a request, decides. A
// request followed by stage_work_complete gives none; the reverse order gives the feedback.
std::optional<std::string> pending_change_request(const records::StateJson& state, std::string_view stage) {
  const bool phased = stage == "implementation";
  for (auto it = state.events.rbegin(); it != state.events.rend(); ++it) {
    const std::string_view type = type_of(*it);
    if (is(*it, "stage_work_complete", stage) || is(*it, "revision_completed", stage)) return std::nullopt;
    // Only the current phase settles here: an approval of phase 1 leaves a request on phase 2
    // pending.
    if (phased && phase_is(*it, state.phase) && (type == "phase_awaiting_approval" || type == "phase_approved"))
      return std::nullopt;
    const bool request = is(*it, "changes_requested", stage) ||
                         (phased && type == "phase_changes_requested" && phase_is(*it, state.phase));
    if (!request) continue;
    auto feedback = text_member(*it, "feedback");
    // A newest request without text feedback ends the search, so an older request's feedback is
    // not shown in its place. Empty feedback is still answered, as an empty text.
    if (!feedback) return std::nullopt;
    return std::string(*feedback);
  }
  return std::nullopt;
}

// Names come in log order and repeats are kept, so a stage skipped twice is listed twice.
std::vector<std::string> collect_skipped_stages(const Events& events) {
  std::vector<std::string> names;
  for (const auto& event : events) {
    if (type_of(event) != "stage_skipped" || !has_event_text(event, "type")) continue;
    auto skipped = event.find("skipped_stage");
    if (skipped != event.end()) {
      if (skipped->is_string()) names.push_back(skipped->get<std::string>());
      // A skipped_stage that is present but not text drops the event; "to" is consulted only when
      // the member is absent.
      continue;
    }
    auto to = event.find("to");
    if (to != event.end() && to->is_string()) names.push_back(to->get<std::string>());
  }
  return names;
}

}  // namespace korvane::task_store
