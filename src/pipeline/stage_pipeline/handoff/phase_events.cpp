// The phase events an amendment of the plan rewrites or adds.
#include "pipeline/stage_pipeline/handoff/phase_events.h"

#include "pipeline/stage_pipeline/stages/worktree_drift.h"

namespace korvane::stage_pipeline {

using nlohmann::json;

// Edits a task's event list in memory so that a pending approval follows a plan change: it can be
// moved to another index, dropped or asked anew. Storing the list is left to the caller.
void update_phase_awaiting_approval_event(std::vector<json>& events, std::uint32_t old_phase, std::uint32_t new_phase) {
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    // value() throws on a non-object, so that test comes first; a missing type reads as null and
    // does not match.
    if (!event->is_object() || event->value("type", json()) != "phase_awaiting_approval") continue;
    auto phase = event->find("phase");
    // Compared in 64 bits, so a stored 4294967296 is not cut down to phase 0. A missing, negative
    // or fractional phase is passed over.
    if (phase == event->end() || !phase->is_number_unsigned() || phase->get<std::uint64_t>() != old_phase) continue;
    *phase = new_phase;
    // Older requests for the same phase keep their index.
    return;
  }
}

void append_work_resumed_event(std::vector<json>& events, std::uint32_t phase, const std::string& timestamp) {
  events.push_back(json{{"note", "phase removed by amend_phase_plan \u2014 pending gate dropped"},
                        {"phase", phase},
                        {"stage", "implementation"},
                        {"timestamp", timestamp},
                        {"type", "work_resumed"}});
}

void append_phase_awaiting_approval_event(std::vector<json>& events, std::uint32_t phase, const std::string& title,
                                          const std::optional<std::filesystem::path>& worktree,
                                          const std::string& timestamp, const worktree::GitTimeLimits& limits) {
  json event{{"phase", phase}, {"phase_title", title}, {"timestamp", timestamp}, {"type", "phase_awaiting_approval"}};
  stages::attach_worktree_snapshot(event, worktree, limits);
  events.push_back(std::move(event));
}

}  // namespace korvane::stage_pipeline
