// The one road of a loop-back: stop, record, announce, answer, restart.
#include "pipeline/stage_pipeline/stages/loop_back_restart.h"

#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "agents/sessions/agent_launcher.h"
#include "base/time_text.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "pipeline/stage_pipeline/stages/loop_back.h"
#include "store/state/state.h"
#include "services/telemetry/telemetry.h"

namespace korvane::stages {
namespace {

std::string_view actor_kind(const records::LoopBackActor& actor) {
  return std::holds_alternative<records::LoopBackAgent>(actor) ? "agent" : "user";
}

}  // namespace

LoopBackRecord already_recorded(std::string from_stage) {
  return [from_stage = std::move(from_stage)]() -> Result<std::optional<std::string>> { return from_stage; };
}

void announce_loop_back(const platform::AppHandlePtr& app, std::string_view task_id, std::string_view from_stage,
                        const records::LoopBackActor& actor, std::string_view reason) {
  emit_to_frontend(app, "korvane:looped-back",
                   {{"taskId", task_id},
                    {"fromStage", from_stage},
                    {"toStage", kImplementationStage},
                    {"actor", records::serialize_loop_back_actor(actor)},
                    {"reason", reason},
                    {"occurredAt", now_iso8601()}});
}

Result<void> loop_back_and_restart(const platform::AppHandlePtr& app, state::AppState& state,
                                   const LoopBackRestart& road) {
  if (road.stop == SessionsStop::before_record) KORVANE_TRY(state.stop_task_sessions(road.task_id));
  const std::optional<std::string> from_stage = KORVANE_TRY(road.record());
  if (!from_stage) return {};
  if (road.stop == SessionsStop::after_record) KORVANE_TRY(state.stop_task_sessions(road.task_id));

  announce_loop_back(app, road.task_id, *from_stage, road.actor, road.reason);
  if (road.tracked) {
    telemetry::track(state, "task.looped_back",
                     {{"task_id", road.task_id}, {"from_stage", *from_stage}, {"actor_kind", actor_kind(road.actor)}});
  }
  if (road.answer) road.answer(*from_stage);

  if (road.stop == SessionsStop::after_answer) {
    if (auto stopped = state.stop_task_sessions(road.task_id); !stopped) {
      logging::log_warn(road.log_target, road.stop_failed_warning, {{"error", stopped.error()}});
      return {};
    }
  }
  auto started = agent_sessions::start_stage_agent_core(app, state, road.task_id, kImplementationStage, std::nullopt,
                                                        std::nullopt);
  if (!started) logging::log_warn(road.log_target, road.start_failed_warning, {{"error", started.error()}});
  return {};
}

}  // namespace korvane::stages
