// The announcement and the implementer start after a builder's loop-back.
#include "stage_pipeline/stages/loop_back_followup.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "agent_sessions/agent_launcher.h"
#include "base/time_text.h"
#include "frontend_emit/frontend_emit.h"
#include "logging/log.h"
#include "stage_pipeline/stages/loop_back.h"

namespace korvane::stages {
namespace {

// Tells the front end of a loop-back and starts an agent on the implementation stage. The two
// functions are separate steps that share no state, only the stage constant and this file's log
// target, so a caller that wants both calls both.
constexpr std::string_view kTarget = "korvane_lib::commands::tasks";

}  // namespace

void emit_user_loop_back(const platform::AppHandlePtr& app, std::string_view task_id,
                         std::string_view from_stage, std::string_view reason) {
  // occurredAt is the clock at this call, so it need not equal a time stored elsewhere for the
  // same loop-back.
  emit_to_frontend(app, "korvane:looped-back",
                   {{"taskId", task_id},
                    {"fromStage", from_stage},
                    {"toStage", kImplementationStage},
                    {"actor", {{"kind", "user"}}},
                    {"reason", reason},
                    {"occurredAt", now_iso8601()}});
}

void start_implementer(const platform::AppHandlePtr& app, state::AppState& state,
                       std::string_view task_id, std::string_view warning) {
  auto started = agent_sessions::start_stage_agent_core(app, state, task_id, kImplementationStage,
                                                        std::nullopt, std::nullopt);
  // The error goes no further than the log, so the caller cannot tell a failed start from a good
  // one.
  if (!started) logging::log_warn(kTarget, warning, {{"error", started.error()}});
}

}  // namespace korvane::stages
