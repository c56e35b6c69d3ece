// The completion gate and the size estimate of a finished task.
#include "pipeline/stage_pipeline/task_list/task_completion.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "store/task_store/derived_status.h"
#include "store/task_store/state_edit.h"
#include "store/task_store/task_events.h"
#include "base/rfc3339_instant.h"

namespace korvane::stage_pipeline {
namespace {

std::optional<std::int64_t> rfc3339_seconds(std::string_view text) {
  auto instant = parse_rfc3339(text);
  if (!instant) return std::nullopt;
  return std::chrono::floor<std::chrono::seconds>(*instant).time_since_epoch().count();
}

// Counts up to 13 take a point off, 14 to 38 change nothing, 39 to 98 add one and 99 or more add
// two.
int event_term(std::size_t events_before) {
  if (events_before < 14) return -1;
  if (events_before <= 38) return 0;
  if (events_before <= 98) return 1;
  return 2;
}

// Spans from the earliest agent start to the latest completed work across all stages, by timestamp
// and not by position in the list. Events whose timestamp does not parse are passed over, and
// without both ends the term is 0.
int duration_term(const std::vector<nlohmann::json>& events) {
  std::optional<std::int64_t> first_start;
  std::optional<std::int64_t> last_complete;
  for (const auto& event : events) {
    auto type = task_store::event_text(event, "type");
    if (type != "stage_agent_started" && type != "stage_work_complete") continue;
    auto at = rfc3339_seconds(task_store::event_text(event, "timestamp"));
    if (!at) continue;
    if (type == "stage_agent_started") {
      if (!first_start || *at < *first_start) first_start = at;
    } else if (!last_complete || *at > *last_complete) {
      last_complete = at;
    }
  }
  if (!first_start || !last_complete) return 0;
  const std::int64_t seconds = *last_complete - *first_start;
  // A completion earlier than the first start says nothing about size, so it stays neutral instead
  // of counting as a short task.
  if (seconds < 0) return 0;
  if (seconds < 4 * 3600) return -1;
  if (seconds < 48 * 3600) return 0;
  return 1;
}

// Looks for an agent that really started on the stage, so a stage that was planned but never run
// adds nothing to the score.
bool agent_started_for(const std::vector<nlohmann::json>& events, std::string_view stage) {
  for (const auto& event : events) {
    if (task_store::event_text(event, "type") == "stage_agent_started" &&
        task_store::event_text(event, "stage") == stage) {
      return true;
    }
  }
  return false;
}

}  // namespace

TaskSize task_size(const records::StateJson& state, std::size_t events_before) {
  // Signed, because the terms can pull it below zero: no phases, few events and a short duration
  // give -2, which is still "XS". As a fuller example, 3 phases, 45 events (+1), an architecture
  // agent (+1), no design agent and 50 hours (+1) make 6, which is "L" with 5 points.
  std::int64_t score = state.total_phases;
  score += event_term(events_before);
  if (agent_started_for(state.events, "architecture")) ++score;
  if (agent_started_for(state.events, "design")) ++score;
  score += duration_term(state.events);
  if (score <= 1) return {"XS", 1};
  if (score <= 3) return {"S", 2};
  if (score <= 5) return {"M", 3};
  if (score <= 7) return {"L", 5};
  return {"XL", 8};
}

// Every refusal comes before the first change, so a failed call leaves the state as it was.
Result<void> complete_in_memory(records::StateJson& state) {
  if (state.status == "completed") return fail("Task is already completed");
  if (state.stage != "release") {
    return fail("Cannot complete task: task is in '" + state.stage + "' stage, expected 'release'");
  }
  // Only the newest merge event decides. A pull request opened and later merged passes, a merge
  // followed by a conflict is blocked, and a task with no merge events at all passes.
  for (auto it = state.events.rbegin(); it != state.events.rend(); ++it) {
    auto type = task_store::event_text(*it, "type");
    if (type == "worktree_merged" || type == "pull_request_merged") break;
    if (type == "pull_request_opened" || type == "worktree_merge_failed" || type == "worktree_merge_conflict") {
      return fail(std::string(error_prefix::kReleaseBlocked) +
                  " the most recent merge attempt did not complete cleanly. Resolve the conflict "
                  "or re-run release.");
    }
  }
  // Counted before task_completed is appended, so that event cannot tip the score: a task with 13
  // events is rated on 13, not on 14, where the event term changes.
  const std::size_t events_before = state.events.size();
  const std::string now = now_iso8601();
  state.status = "completed";
  state.completed_at = now;
  task_store::append_task_event(state, "task_completed", {{"timestamp", now}, {"actor", nullptr}});
  const TaskSize size = task_size(state, events_before);
  state.size_bucket = std::string(size.bucket);
  state.size_points = size.points;
  return {};
}

Result<void> mark_task_completed(const std::filesystem::path& task_folder, task_store::StateEdit& edit) {
  return task_store::write_state_edit(task_folder, edit, [](records::StateJson& state) -> Result<bool> {
    KORVANE_TRY(complete_in_memory(state));
    return true;
  });
}

}  // namespace korvane::stage_pipeline
