// Read-only questions asked of a task's event log by the release path and the
// task commands.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "records/task_state/state_json.h"

namespace korvane::release {

// The newest event whose "type" is a text equal to one of `types`; null when none.
const nlohmann::json* newest_event_of_type(const std::vector<nlohmann::json>& events,
                                           std::initializer_list<std::string_view> types);

// The text "url" of the newest "pull_request_opened" event (older ones are
// never consulted), or none.
std::optional<std::string> latest_pull_request_url(const records::StateJson& state);

// The task's pull request as its log last recorded it: "opened" (waiting for
// its merge), "merged" or "closed" (closed without a merge); none before any
// pull-request event. Only the newest of the three counts: a pull request that
// was closed is dead even though an older "pull_request_opened" names it.
std::optional<std::string_view> recorded_pull_request_state(const records::StateJson& state);

// The task's pull request merged and nothing sent the work round again since:
// its newest pull-request event is the merge and no "stage_looped_back" came
// after it. Such work is on the host's base branch already.
bool pull_request_merge_is_current(const records::StateJson& state);

// The newest "worktree_merge_conflict"/"worktree_merge_failed" event with a
// timestamp is matched by a "stage_looped_back" at or after that time.
bool merge_failure_loop_back_recorded(const records::StateJson& state);

// False exactly when the newest scope "stage_agent_started" with a known mode
// was started with "start"; true for "autonomous"/"approve_initial" and when
// there is none.
bool scope_mode_is_not_initial(const std::vector<nlohmann::json>& events);

}  // namespace korvane::release
