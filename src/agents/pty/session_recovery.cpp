// The phantom-resume recovery and the retry of crashed stage agents.
#include "agents/pty/session_recovery.h"

#include <cstdio>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"
#include "agents/pty/pty_log.h"
#include "agents/pty/recovery_events.h"
#include "agents/pty/retry_gate.h"
#include "agents/pty/retry_prompt.h"
#include "agents/pty/session_registration.h"
#include "store/app_services/services.h"
#include "records/terminal_events/terminal_events.h"
#include "store/state/state.h"
#include "services/telemetry/telemetry.h"

namespace korvane::pty {
namespace {

// The texts of one kind of replacement.
struct ReplacementKind {
  const char* spawn_failed;    // logged, error level
  const char* limit_hit;       // logged, warning level
  const char* spawned_line;    // printed before the replacement's id
  const char* event_type;      // the state.json record
  const char* write_category;  // its write failure, for the crash reporter
};

constexpr ReplacementKind kPhantomRecovery{
    "[pty phantom-resume] Failed to spawn recovery session",
    "[pty phantom-resume] Concurrency limit hit during recovery",
    "[pty phantom-resume] recovery session spawned: ",
    "phantom_resume_recovered",
    "pty.phantom_resume_recovered.write_state",
};

constexpr ReplacementKind kRetry{
    "[pty retry] Failed to spawn retry",   "[pty retry] Concurrency limit hit during retry",
    "[pty retry] Retry session spawned: ", "agent_retry",
    "pty.agent_retry.write_state",
};

class SessionRecovery {
 public:
  SessionRecovery(const platform::AppHandlePtr& app, RecoveryInputs inputs, Respawn respawn)
      : app_(app), inputs_(std::move(inputs)), respawn_(std::move(respawn)) {}

  bool recover(const EndedSession& ended) {
    // What the run held with its parameters (a stage agent's claim on its task) goes with
    // this decision, before the end is reported, unless a replacement takes it over.
    const std::optional<StageSpawnParams> retry_params = std::exchange(inputs_.retry_params, std::nullopt);
    const std::optional<StageSpawnParams> resume_params = std::exchange(inputs_.resume_recovery_params, std::nullopt);
    auto app = app_.lock();
    std::shared_ptr<state::AppState> state = app ? app->state<state::AppState>() : nullptr;
    // Without the application there is no manager to take a replacement.
    if (!state) return false;

    if (ended.phantom_seen && ended.exit_code != 0 && !ended.was_killed && resume_params &&
        recover_phantom_resume(app, *state, ended, *resume_params))
      return true;

    // A stop, a clean end and a usage error are never retried.
    if (ended.was_killed || ended.exit_code == 0 || ended.exit_code == 2) return false;
    if (retry_params) {
      const auto& params = *retry_params;
      if (!should_retry_session(*state, {inputs_.task_id, params.stage, inputs_.session_id, inputs_.started_at}))
        std::fprintf(stderr,
                     "[pty retry] session=%s skipped: stale stage agent (stage drift / work complete / superseded)\n",
                     inputs_.session_id.c_str());
      else if (inputs_.retry_count < params.max_retries && retry(app, *state, ended, params))
        return true;
    }
    // The end of a chain of retries.
    if (inputs_.retry_count != 0)
      telemetry::track(
          *state, "agent.retry_exhausted",
          {{"task_id", inputs_.task_id}, {"total_retries", inputs_.retry_count}, {"exit_code", ended.exit_code}});
    return false;
  }

 private:
  bool recover_phantom_resume(const platform::AppHandlePtr& app, state::AppState& state, const EndedSession& ended,
                              const StageSpawnParams& params) {
    std::fprintf(stderr,
                 "[pty phantom-resume] session=%s exit_code=%u: resume target was never a real conversation; "
                 "re-spawning fresh (one-shot, budget-independent)\n",
                 inputs_.session_id.c_str(), ended.exit_code);
    // A fresh chain: it resumes nothing, so it can never come here again.
    auto replacement =
        replace(app, state, params, 0, ended.exit_code, kPhantomRecovery, [&](const std::string& new_id) {
          return nlohmann::json{
              {"dead_session_id", inputs_.session_id}, {"new_session_id", new_id}, {"stage", params.stage}};
        });
    return replacement && register_replacement(state, replacement, kPhantomRecovery, [] {});
  }

  bool retry(const platform::AppHandlePtr& app, state::AppState& state, const EndedSession& ended,
             const StageSpawnParams& original) {
    const std::uint32_t next = inputs_.retry_count + 1;
    std::fprintf(stderr, "[pty retry] session=%s exit_code=%u timed_out=%s, attempting retry %u/%u\n",
                 inputs_.session_id.c_str(), ended.exit_code, ended.timed_out ? "true" : "false", next,
                 original.max_retries);
    const std::uint32_t delay = retry_backoff_seconds(inputs_.retry_count);
    std::fprintf(stderr, "[pty retry] backing off %us before retry\n", delay);
    std::this_thread::sleep_for(state.services()->session_timings.retry_backoff_second * delay);
    // Read after the back-off: a change request typed in meanwhile is the work the retry resumes.
    const StageSpawnParams params = retry_params_with_pending_request(state, original, ended.exit_code);

    auto replacement = replace(app, state, params, next, ended.exit_code, kRetry, [&](const std::string& new_id) {
      return nlohmann::json{{"original_session_id", inputs_.session_id},
                            {"original_exit_code", ended.exit_code},
                            {"new_session_id", new_id},
                            {"retry_count", next},
                            {"timed_out", ended.timed_out}};
    });
    return replacement && register_replacement(state, replacement, kRetry, [&] {
             telemetry::track(state, "agent.retried",
                              {{"task_id", inputs_.task_id},
                               {"retry_count", next},
                               {"exit_code", ended.exit_code},
                               {"timed_out", ended.timed_out}});
           });
  }

  // Takes the ended session out of the manager, spawns its replacement,
  // announces it and records it in the task's state; null when the spawn failed.
  std::shared_ptr<PtySession> replace(const platform::AppHandlePtr& app, state::AppState& state,
                                      const StageSpawnParams& params, std::uint32_t retry_count,
                                      std::uint32_t ended_exit_code, const ReplacementKind& kind,
                                      const std::function<nlohmann::json(const std::string&)>& record_fields) {
    std::shared_ptr<PtySession> ended;
    {
      auto manager = state.pty_manager.lock();
      if (!manager.poisoned()) ended = manager->remove_session(inputs_.session_id);
    }
    // Dropped outside the manager's lock: what is left of its tree is killed.
    ended.reset();

    auto spawned = respawn_(params, retry_count);
    if (!spawned) {
      logging::log_error(kPtyTarget, kind.spawn_failed, {{"error", spawned.error()}});
      return nullptr;
    }
    std::shared_ptr<PtySession> replacement = std::move(*spawned);
    emit_json_text_now(
        app, "pty:retrying",
        records::serialize_pty_retrying_event({replacement->session_id(), params.task_id, retry_count,
                                               inputs_.session_id, ended_exit_code, params.max_retries, params.stage}));
    auto recorded =
        record_recovery_event(state, params.task_id, kind.event_type, record_fields(replacement->session_id()));
    if (!recorded)
      logging::log_error(
          kPtyTarget, "Failed to record a session replacement in state.json",
          {{"category", kind.write_category}, {"session_id", inputs_.session_id}, {"error", recorded.error()}});
    return replacement;
  }

  // Registers the replacement under the session cap; a replacement that cannot
  // be registered has its tree killed at once.
  bool register_replacement(state::AppState& state, const std::shared_ptr<PtySession>& replacement,
                            const ReplacementKind& kind, const std::function<void()>& on_registered) {
    auto manager = state.pty_manager.lock();
    if (manager.poisoned()) {
      manager.unlock();
      kill_session_now(*replacement);
      return false;
    }
    auto inserted = insert_spawned_session(*manager, replacement);
    if (!inserted) {
      logging::log_warn(kPtyTarget, kind.limit_hit, {{"error", inserted.error()}});
      return false;
    }
    std::fprintf(stderr, "%s%s\n", kind.spawned_line, replacement->session_id().c_str());
    on_registered();
    return true;
  }

  std::weak_ptr<platform::AppHandle> app_;
  RecoveryInputs inputs_;
  const Respawn respawn_;
};

}  // namespace

std::uint32_t retry_backoff_seconds(std::uint32_t retry_count) { return retry_count >= 2 ? 8u : 2u << retry_count; }

RecoveryInputs recovery_inputs_of(const PtySession& session, const StageSpawnParams& params, bool resumed) {
  RecoveryInputs inputs{.session_id = session.session_id(),
                        .task_id = session.task_id(),
                        .stage = session.stage(),
                        .started_at = session.started_at(),
                        .retry_count = session.launch().retry_count};
  if (inputs.retry_count < params.max_retries) inputs.retry_params = params;
  if (resumed) inputs.resume_recovery_params = params;
  return inputs;
}

std::function<bool(const EndedSession&)> make_session_recovery(const platform::AppHandlePtr& app, RecoveryInputs inputs,
                                                               Respawn respawn) {
  auto recovery = std::make_shared<SessionRecovery>(app, std::move(inputs), std::move(respawn));
  return [recovery](const EndedSession& ended) { return recovery->recover(ended); };
}

}  // namespace korvane::pty
