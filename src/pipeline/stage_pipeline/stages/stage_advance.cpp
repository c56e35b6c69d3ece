// Stage advance: skip rules, the state and document writes, and the completion wrapper.
#include "pipeline/stage_pipeline/stages/stage_advance.h"

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "pipeline/stage_pipeline/stages/worktree_drift.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "store/task_store/derived_status.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_document_write.h"
#include "store/task_store/task_folder.h"
#include "base/rfc3339_instant.h"
#include "services/telemetry/telemetry.h"
#include "git/worktree/task_worktree.h"

namespace korvane::stages {
namespace {

bool is_stage_name(std::string_view name) { return task_store::stage_index(name) >= 0; }

nlohmann::json stage_completed_properties(const records::StateJson& state, std::string_view task_id,
                                          std::string_view from_stage) {
  nlohmann::json properties = {{"task_id", task_id}, {"stage", from_stage}};
  const nlohmann::json* started = newest_stage_event(state, "stage_agent_started", from_stage);
  if (!started) return properties;
  auto timestamp = task_store::text_member(*started, "timestamp");
  if (!timestamp) return properties;
  auto began = parse_rfc3339(*timestamp);
  if (!began) return properties;
  auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() - *began).count();
  if (elapsed >= 1) properties["duration_ms"] = elapsed;
  return properties;
}

}  // namespace

Result<StageAdvance> apply_stage_advance(records::StateJson& state, std::string_view requested, std::string_view now) {
  if (!is_stage_name(requested)) return fail("Unknown stage: " + std::string(requested));
  if (state.status == "cancelled") return fail("Cannot advance a cancelled task");
  bool ready = false;
  if (state.stages) {
    auto current = state.stages->find(state.stage);
    ready = current != state.stages->end() && (current->second.status == records::StageStatus::approved ||
                                               current->second.status == records::StageStatus::skipped);
  }
  if (!ready) return fail("Stage '" + state.stage + "' must be approved before advancing");

  StageAdvance advance{.from_stage = state.stage, .to_stage = std::string(requested)};
  std::optional<nlohmann::json> skip_event;
  if (state.workflow) {
    const auto& stages = state.workflow->stages;
    if (std::find(stages.begin(), stages.end(), requested) == stages.end()) {
      std::string resolved(requested);
      auto current = std::find(stages.begin(), stages.end(), state.stage);
      if (current != stages.end() && std::next(current) != stages.end()) resolved = *std::next(current);
      if (!is_stage_name(resolved)) return fail("Unknown stage: " + resolved);
      std::string reason = "Workflow template '" + state.workflow->template_name + "' does not include '" +
                           std::string(requested) + "' — advancing to '" + resolved + "'";
      skip_event = nlohmann::json{{"type", "stage_skipped"}, {"skipped_stage", requested}, {"resolved_stage", resolved},
                                  {"reason", reason},        {"timestamp", now},           {"actor", nullptr}};
      advance.skipped_stage = std::string(requested);
      advance.skip_reason = reason;
      advance.to_stage = resolved;
    }
  } else if (state.stage == "scope" && requested == "architecture" && state.needs_architecture == false) {
    std::string reason = "needs_architecture is false — skipping to implementation";
    skip_event = nlohmann::json{{"type", "stage_skipped"},
                                {"skipped_stage", "architecture"},
                                {"reason", reason},
                                {"timestamp", now},
                                {"actor", nullptr}};
    advance.skipped_stage = "architecture";
    advance.skip_reason = reason;
    advance.to_stage = "implementation";
  }

  if (skip_event) state.events.push_back(std::move(*skip_event));
  state.stage = advance.to_stage;
  state.updated_at = std::string(now);
  if (advance.skipped_stage)
    task_store::stage_state_mut(state, *advance.skipped_stage).status = records::StageStatus::skipped;
  task_store::stage_state_mut(state, advance.to_stage).status = records::StageStatus::not_started;
  state.events.push_back(
      {{"type", "stage_advanced"}, {"from", advance.from_stage}, {"to", advance.to_stage}, {"timestamp", now}});
  return advance;
}

Result<StageAdvance> advance_task_stage(const std::filesystem::path& task_folder, records::StateJson& state,
                                        std::string_view requested, const std::vector<nlohmann::json>& pending_events) {
  std::string now = now_iso8601();
  StageAdvance advance;
  auto written = task_store::update_state_json(task_folder, [&](records::StateJson& fresh) -> Result<void> {
    fresh.events.insert(fresh.events.end(), pending_events.begin(), pending_events.end());
    advance = KORVANE_TRY(apply_stage_advance(fresh, requested, now));
    return {};
  });
  if (!written) return fail(written.error());
  state = std::move(*written);
  KORVANE_TRY(task_store::set_task_md_field(task_folder, advance.to_stage));
  return advance;
}

Result<StageAdvance> complete_stage_and_advance(const std::filesystem::path& root,
                                                const std::filesystem::path& task_folder, records::StateJson& state,
                                                std::string_view task_id, std::string_view requested,
                                                const platform::AppHandlePtr& app) {
  std::string completing = state.stage;
  std::vector<nlohmann::json> pending;
  if (const nlohmann::json* armed = newest_stage_event(state, "stage_work_complete", completing)) {
    nlohmann::json armed_copy = *armed;
    std::size_t before = state.events.size();
    std::optional<std::filesystem::path> worktree;
    const worktree::GitTimeLimits limits = state::services_of(app)->git_time_limits;
    if (state.worktree_path) worktree = KORVANE_TRY(worktree::checked_task_worktree(root, task_id, limits));
    (void)check_worktree_drift(state, armed_copy, worktree, completing, std::nullopt, now_iso8601(), limits);
    pending.assign(state.events.begin() + static_cast<std::ptrdiff_t>(before), state.events.end());
  }
  auto advance = KORVANE_TRY(advance_task_stage(task_folder, state, requested, pending));
  if (app) {
    emit_to_frontend(app, "korvane:stage-advanced",
                     {{"taskId", task_id}, {"from", advance.from_stage}, {"to", advance.to_stage}});
    if (auto app_state = app->state<state::AppState>())
      telemetry::track(*app_state, "stage.completed", stage_completed_properties(state, task_id, advance.from_stage));
  }
  return advance;
}

}  // namespace korvane::stages
