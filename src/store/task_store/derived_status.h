// Statuses derived from a task's event log: the current stage's status, one
// implementation phase's status, the manual-tests hold, the backlog revert, and
// the timestamps of the newest events of a kind. Pure functions, no files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "records/task_state/state_json.h"

namespace korvane::task_store {

// `mode` is the task mode of the front matter ("manual" when absent); only
// "autonomous" switches off the manual-tests hold.
records::StageStatus derive_stage_status(const records::StateJson& state, std::string_view stage,
                                         std::string_view mode);

// Newest event of the phase that decides; running when none does.
records::PhaseStatus phase_status_from_events(const std::vector<nlohmann::json>& events, std::uint32_t phase);

bool phase_has_manual_tests(const std::vector<nlohmann::json>& events, std::uint32_t phase);

// true when a cancelled task's last closing event is "task_reverted_to_backlog".
std::optional<bool> was_reverted_to_backlog(const std::vector<nlohmann::json>& events, std::string_view status);

// The text of an event member; empty when absent or not text.
std::string_view event_text(const nlohmann::json& event, const char* key);

// The same, telling an absent or non-text member (none) from an empty text.
std::optional<std::string_view> text_member(const nlohmann::json& object, const char* key);

// "timestamp" when present (absent if it is not text), else "ts".
std::optional<std::string> event_timestamp(const nlohmann::json& event);

std::optional<std::string> phase_event_timestamp(const std::vector<nlohmann::json>& events, std::uint32_t phase,
                                                 std::string_view type);

// Over any run of the log, such as the events since a stage's last agent start.
std::optional<std::string> stage_event_timestamp(std::span<const nlohmann::json> events, std::string_view stage,
                                                 std::string_view type);

// The feedback of the builder's newest change request that the stage's agent
// has not handed back yet: a "changes_requested" of `stage` with no later
// "stage_work_complete" or "revision_completed" of it, or, on implementation,
// a "phase_changes_requested" of the current phase with no later
// "phase_awaiting_approval" or "phase_approved" of that phase. A
// "work_resumed" does not settle it: the agent only began the work.
std::optional<std::string> pending_change_request(const records::StateJson& state, std::string_view stage);

// Names from "stage_skipped" events: "skipped_stage", else "to" (text only).
std::vector<std::string> collect_skipped_stages(const std::vector<nlohmann::json>& events);

}  // namespace korvane::task_store
