// The task list: each task folder's two files read once, summaries derived
// from them, and the follow-up links filled in one pass over the list.
#include "stage_pipeline/task_list/task_list.h"

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "base/read_text_file.h"
#include "logging/log.h"
#include "logging/process_values.h"
#include "records/front_matter/task_document.h"
#include "task_store/derived_status.h"
#include "task_store/load_task.h"
#include "task_store/state_file.h"
#include "task_store/task_folder.h"

namespace korvane::stage_pipeline {
namespace {

namespace fs = std::filesystem;
using records::StageStatus;
using Events = std::vector<nlohmann::json>;

// Builds one summary per task folder, then links the summaries to each other. list_tasks supplies
// the device id and list_tasks_as walks the directory, calling summarise for each real subfolder;
// a folder that yields no summary is left out. The helpers above summarise derive flags and times
// from the state's event list, where later entries are newer. link_follow_ups has to run after the
// walk, because a follower may be read before the task it follows.
constexpr std::string_view kTarget = "korvane_lib::task_store";

// Answers true or nothing, never false. The newest deciding event wins: after task_completed then
// stage_looped_back the answer is true, while the reverse order gives nothing even if the status
// is no longer completed.
std::optional<bool> is_looped_back(const records::StateJson& state) {
  if (state.status == "completed" || state.status == "cancelled") return std::nullopt;
  for (auto it = state.events.rbegin(); it != state.events.rend(); ++it) {
    auto type = task_store::event_text(*it, "type");
    if (type == "stage_looped_back") return true;
    if (type == "task_completed" || type == "task_cancelled") return std::nullopt;
  }
  return std::nullopt;
}

// Finds the time from which the task has waited for the builder. In the implementation stage the
// current phase is asked first, and the stage's own events are searched only if the phase gives no
// reason to wait.
std::optional<std::string> needs_you_since(const records::StateJson& state, StageStatus status,
                                           std::string_view mode) {
  if (status != StageStatus::awaiting_approval && status != StageStatus::changes_requested) {
    return std::nullopt;
  }
  const auto& events = state.events;
  if (state.stage == "implementation") {
    switch (task_store::phase_status_from_events(events, state.phase)) {
      case records::PhaseStatus::awaiting_approval:
        return task_store::phase_event_timestamp(events, state.phase, "phase_awaiting_approval");
      case records::PhaseStatus::changes_requested:
        return task_store::phase_event_timestamp(events, state.phase, "phase_changes_requested");
      default:
        // In autonomous mode manual tests are no reason to wait, so control leaves the switch and
        // goes on to the stage search below.
        if (mode != "autonomous" && task_store::phase_has_manual_tests(events, state.phase)) {
          return task_store::phase_event_timestamp(events, state.phase, "manual_tests");
        }
    }
  }
  // The search covers only events after the stage's latest agent start, so a time from an earlier
  // round is not reported. With starts at indexes 0 and 2 and stage_work_complete at 1 and 3,
  // window_begin becomes 3 and only the second completion counts. Without a start the whole list
  // is searched.
  std::size_t window_begin = 0;
  for (std::size_t i = events.size(); i-- > 0;) {
    if (task_store::event_text(events[i], "type") == "stage_agent_started" &&
        task_store::event_text(events[i], "stage") == state.stage && events[i].contains("stage")) {
      window_begin = i + 1;
      break;
    }
  }
  // If the agent start is the last event, window_begin equals the size and the window is empty.
  const Events window(events.begin() + static_cast<std::ptrdiff_t>(window_begin), events.end());
  return task_store::stage_event_timestamp(
      window, state.stage,
      status == StageStatus::changes_requested ? "changes_requested" : "stage_work_complete");
}

// Takes the newest event of the current stage that marks a start, so a work_resumed after
// stage_agent_started moves the time forward. Drift detection counts only in the implementation
// stage.
std::optional<std::string> running_since(const records::StateJson& state, StageStatus status) {
  if (status != StageStatus::in_progress) return std::nullopt;
  const bool implementation = state.stage == "implementation";
  for (auto it = state.events.rbegin(); it != state.events.rend(); ++it) {
    if (!it->is_object() || !it->contains("stage") || task_store::event_text(*it, "stage") != state.stage) continue;
    auto type = task_store::event_text(*it, "type");
    if (type == "work_resumed" || type == "stage_agent_started" ||
        (implementation && type == "worktree_drift_detected")) {
      return task_store::event_timestamp(*it);
    }
  }
  return std::nullopt;
}

// Any unreadable or unparsable input drops the whole task without a log line here; a summary is
// never partly filled.
std::optional<records::TaskSummary> summarise(const fs::path& folder,
                                              std::optional<std::string_view> local_device_id) {
  auto text = read_text_file(folder / "task.md");
  if (!text) return std::nullopt;
  auto document = records::parse_task_frontmatter(*text);
  if (!document) return std::nullopt;
  auto state = task_store::read_state_json(folder);
  if (!state) return std::nullopt;

  const std::string mode = document->frontmatter.mode.value_or("manual");
  // Only the title is moved out of the document, so its front matter can still be used on the next
  // line.
  std::string title = document->title.empty() ? state->id : std::move(document->title);
  auto summary = records::task_summary_from(*state, document->frontmatter, std::move(title));
  // Both time helpers get this one status. They accept different values of it, so at most one of
  // needs_you_since and running_since is set.
  const auto status = task_store::derive_stage_status(*state, state->stage, mode);
  summary.current_stage_status = status;
  summary.is_looped_back = is_looped_back(*state);
  summary.reverted_to_backlog = task_store::was_reverted_to_backlog(state->events, state->status);
  summary.needs_you_since = needs_you_since(*state, status, mode);
  summary.running_since = running_since(*state, status);
  summary.ownership = task_store::task_ownership(state->owner_device_id, local_device_id);
  return summary;
}

// Groups followers under the id they follow, then hands each group to the task with that id. A
// group whose target is not in the list is ignored, and a task without followers keeps its
// followed_up_by untouched.
void link_follow_ups(std::vector<records::TaskSummary>& summaries) {
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> followers;
  for (const auto& summary : summaries) {
    if (summary.follows_from) {
      followers[*summary.follows_from].emplace_back(summary.created_at, summary.id);
    }
  }
  if (followers.empty()) return;
  for (auto& summary : summaries) {
    auto found = followers.find(summary.id);
    if (found == followers.end()) continue;
    auto& pairs = found->second;
    // created_at is compared as text, so the order is by time only while the stamps share one
    // format. Followers T3 with "b" and T2 with "a" become T2, T3; equal stamps keep their list
    // order.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> ids;
    ids.reserve(pairs.size());
    for (const auto& pair : pairs) ids.push_back(pair.second);
    summary.followed_up_by = std::move(ids);
  }
}

}  // namespace

// A missing or unreadable directory gives an empty list, not an error. The result is in directory
// order, which the file system decides.
std::vector<records::TaskSummary> list_tasks_as(const fs::path& tasks_dir,
                                                std::optional<std::string_view> local_device_id) {
  std::vector<records::TaskSummary> summaries;
  std::error_code ec;
  fs::directory_iterator entries(tasks_dir, ec);
  if (ec) return summaries;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Links must be caught before the is_directory test, which follows them and would accept a
    // linked folder.
    if (auto link = task_store::linked_task_path(it->path())) {
      logging::log_warn(kTarget, "[list_tasks] skipping a task reached through a symbolic link",
                        {{"path", link->string()}});
      continue;
    }
    // A separate error code keeps one entry's failed type check from ending the walk.
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) continue;
    if (auto summary = summarise(it->path(), local_device_id)) summaries.push_back(std::move(*summary));
  }
  link_follow_ups(summaries);
  return summaries;
}

Result<std::vector<records::TaskSummary>> list_tasks(const fs::path& tasks_dir) {
  // The view passed on points into this string, so it has to live until list_tasks_as returns.
  const std::optional<std::string> device_id = local_device_id();
  std::optional<std::string_view> id;
  if (device_id) id = *device_id;
  return list_tasks_as(tasks_dir, id);
}

}  // namespace korvane::stage_pipeline
