// The loop-back to implementation: its rules, its record and the two files it rewrites.
#include "pipeline/stage_pipeline/stages/loop_back.h"

#include <array>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "store/task_store/task_event_queries.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_document_write.h"
#include "store/task_store/task_folder.h"

namespace korvane::stages {
namespace {

constexpr std::array<std::string_view, 3> kClearedApprovalStages{"implementation", "review", "release"};

}  // namespace

void record_loop_back(records::StateJson& state, const records::LoopBackActor& actor, std::string_view reason,
                      const std::optional<std::string>& detail) {
  std::string now = now_iso8601();
  std::string from_stage = state.stage;
  if (!state.loop_back_history) state.loop_back_history.emplace();
  state.loop_back_history->push_back(records::LoopBackEntry{
      .from_stage = from_stage,
      .reason = std::string(reason),
      .detail = detail,
      .actor = actor,
      .occurred_at = now,
  });

  nlohmann::json cleared = nlohmann::json::object();
  if (state.stage_approvals) {
    for (auto stage : kClearedApprovalStages) {
      auto found = state.stage_approvals->find(stage);
      if (found == state.stage_approvals->end()) continue;
      cleared[std::string(stage)] = found->second;
      state.stage_approvals->erase(found);
    }
  }

  nlohmann::json actor_value = records::serialize_loop_back_actor(actor);
  if (!actor_value.is_object()) actor_value = {{"kind", "user"}};
  state.events.push_back({
      {"type", "stage_looped_back"},
      {"from_stage", from_stage},
      {"to_stage", kImplementationStage},
      {"reason", reason},
      {"detail", detail ? nlohmann::json(*detail) : nlohmann::json(nullptr)},
      {"actor", std::move(actor_value)},
      {"cleared_approvals", std::move(cleared)},
      {"timestamp", now},
  });
  state.stage = std::string(kImplementationStage);
  task_store::stage_state_mut(state, kImplementationStage).status = records::StageStatus::not_started;
  state.updated_at = now;
}

Result<bool> loop_back_allowed(const records::StateJson& state) {
  if (state.status == "cancelled") return fail("Cannot loop back a cancelled task");
  if (state.stage == "review") return true;
  if (state.stage == "release") return !release::merge_failure_loop_back_recorded(state);
  if (state.stage == kImplementationStage)
    return fail("Task is already on the implementation stage — loop-back is a no-op");
  return fail(
      "loop_back_to_implementation can only be called from the review or release stage (task "
      "is in '" +
      state.stage + "')");
}

Result<void> perform_loop_back(const std::filesystem::path& task_folder, records::StateJson& state,
                               const records::LoopBackActor& actor, std::string_view reason,
                               const std::optional<std::string>& detail) {
  // Handed to the caller only once the change is written (or found not needed).
  records::StateJson seen;
  const bool looped =
      KORVANE_TRY(task_store::update_state_json_if(task_folder, [&](records::StateJson& fresh) -> Result<bool> {
        const bool allowed = KORVANE_TRY(loop_back_allowed(fresh));
        if (allowed) {
          if (fresh.status == "completed" || fresh.status == "awaiting_merge") {
            fresh.status = "active";
            fresh.completed_at.reset();
          }
          record_loop_back(fresh, actor, reason, detail);
        }
        seen = fresh;
        return allowed;
      }));
  state = std::move(seen);
  if (!looped) return {};

  std::error_code error;
  if (!std::filesystem::is_regular_file(task_folder / task_store::kTaskDocumentName, error)) return {};
  return task_store::set_task_md_field(task_folder, kImplementationStage);
}

}  // namespace korvane::stages
