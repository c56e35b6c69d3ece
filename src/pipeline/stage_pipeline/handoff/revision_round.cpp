// The events of a closed revision round and the phase gate it re-arms.
#include "pipeline/stage_pipeline/handoff/revision_round.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "pipeline/stage_pipeline/handoff/worktree_keys.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "store/task_store/derived_status.h"
#include "store/task_store/load_task.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"

namespace korvane::stage_pipeline {
namespace {

using nlohmann::json;

// Closes a revision round in one state update, with helpers that decide from the event list
// whether a phase must be offered again. complete_revision_round gathers the snapshot and the mode
// first, then the callback asks phase_to_rearm, which relies on last_offered_title and
// names_phase, and appends the events. The stage is set to awaiting approval in every round, while
// the phase request is added only when a title was found.
bool names_phase(const json& event, std::uint32_t phase) {
  auto found = event.find("phase");
  if (found == event.end() || !found->is_number_integer()) return false;
  // JSON integers are stored as signed or unsigned, so each is compared in its own 64-bit type: -1
  // does not equal phase 4294967295, and a huge unsigned value is not wrapped.
  if (found->is_number_unsigned()) return found->get<std::uint64_t>() == phase;
  return found->get<std::int64_t>() == static_cast<std::int64_t>(phase);
}

// The title under which the phase was last offered: the newest request of that
// phase that carries a text title.
std::optional<std::string> last_offered_title(const std::vector<json>& events, std::uint32_t phase) {
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    // The object test comes first because value() throws on anything else; a missing type falls
    // back to null, which equals no string.
    if (!event->is_object() || event->value("type", json()) != "phase_awaiting_approval") continue;
    if (!names_phase(*event, phase)) continue;
    // A request without a text title does not end the search, so an older titled request of the
    // same phase can still supply it.
    if (auto title = event->find("phase_title"); title != event->end() && title->is_string())
      return title->get<std::string>();
  }
  return std::nullopt;
}

// The title to offer the phase again under, when the phase gate is re-armed.
std::optional<std::string> phase_to_rearm(const records::StateJson& task, std::string_view mode) {
  // The last phase is not offered again: with three phases in total, phase 2 goes on to the next
  // test and phase 3 stops here.
  if (mode == "autonomous" || task.stage != "implementation" || task.phase >= task.total_phases) return std::nullopt;
  // A phase still awaiting approval has an open request, so a second one would only duplicate it.
  if (task_store::phase_status_from_events(task.events, task.phase) == records::PhaseStatus::awaiting_approval)
    return std::nullopt;
  return last_offered_title(task.events, task.phase);
}

}  // namespace

Result<RevisionRound> complete_revision_round(state::AppState& state, const std::filesystem::path& task_folder,
                                              std::string_view task_id, const std::string& summary) {
  // This earlier read serves the snapshot alone; the events are built from the task handed to the
  // callback, which may have changed since.
  const records::StateJson seen = KORVANE_TRY(task_store::read_state_json(task_folder));
  const auto root = KORVANE_TRY(state.current_repo_path());
  const json snapshot = worktree_snapshot_keys(root, task_id, seen, state.services()->git_time_limits);
  const std::string mode = task_store::read_task_frontmatter(task_folder);

  std::optional<std::string> rearmed_title;
  const records::StateJson written =
      KORVANE_TRY(task_store::update_state_json(task_folder, [&](records::StateJson& task) -> Result<void> {
        const std::string now = now_iso8601();
        task.updated_at = now;
        // Asked before the two events below, which name no phase.
        rearmed_title = phase_to_rearm(task, mode);
        task.events.push_back(
            json{{"stage", task.stage}, {"summary", summary}, {"timestamp", now}, {"type", "revision_completed"}});
        json work_complete{
            {"stage", task.stage}, {"summary", summary}, {"timestamp", now}, {"type", "stage_work_complete"}};
        // An empty snapshot adds no keys, so the event is still written when there is no worktree
        // to describe.
        work_complete.update(snapshot);
        task.events.push_back(std::move(work_complete));
        task_store::stage_state_mut(task, task.stage).status = records::StageStatus::awaiting_approval;
        if (rearmed_title) {
          json armed{{"phase", task.phase},
                     {"phase_title", *rearmed_title},
                     {"timestamp", now},
                     {"type", "phase_awaiting_approval"}};
          armed.update(snapshot);
          task.events.push_back(std::move(armed));
        }
        return {};
      }));

  return RevisionRound{.written = written, .rearmed_title = std::move(rearmed_title)};
}

}  // namespace korvane::stage_pipeline
