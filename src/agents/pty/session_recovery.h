// What happens to an agent session whose program has ended, before its end is
// reported: the session is replaced by a fresh one when the agent CLI was asked
// to resume a conversation that never existed (at once, once, whatever the
// retry budget), or when a stage agent crashed while its stage still needs it
// (after a back-off of 2, 4 and then 8 seconds, up to the session's
// max_retries). A replacement gets a new session id and a new conversation,
// takes the ended session's place in the terminal manager, and is announced
// with "pty:retrying"; the ended session then reports nothing. Runs on the
// ended session's reader thread, which the back-off sleeps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/shell.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/session_reader.h"
#include "agents/pty/stage_spawn_params.h"

namespace korvane::pty {

// Starts a replacement session with the same parameters, no resume id and the
// given retry count; not registered in the manager, its reader already running.
using Respawn = std::function<Result<std::shared_ptr<PtySession>>(const StageSpawnParams&, std::uint32_t retry_count)>;

// The ended session as the recovery needs it.
struct RecoveryInputs {
  std::string session_id;
  std::string task_id;
  std::string stage;
  std::string started_at;         // the session's spawn time text
  std::uint32_t retry_count = 0;  // retries before this session
  // Present while the session may still be retried.
  std::optional<StageSpawnParams> retry_params;
  // Present when the session resumed an earlier conversation.
  std::optional<StageSpawnParams> resume_recovery_params;
};

// The spawner's rule for a session started with `params`: retry parameters
// while its retry count is below params.max_retries, recovery parameters when
// it was started to resume a conversation (its reader then scans for the marker).
RecoveryInputs recovery_inputs_of(const PtySession& session, const StageSpawnParams& params, bool resumed);

// The reader context's `recover`: true when a replacement has been registered
// in the ended session's place. The agent spawn wires it as
//   context.scan_for_phantom_resume = resumed;
//   context.recover = make_session_recovery(app, recovery_inputs_of(*session, params, resumed), respawn);
std::function<bool(const EndedSession&)> make_session_recovery(const platform::AppHandlePtr& app, RecoveryInputs inputs,
                                                               Respawn respawn);

// Seconds of back-off before the retry that follows `retry_count` retries: 2, 4, then 8.
std::uint32_t retry_backoff_seconds(std::uint32_t retry_count);

}  // namespace korvane::pty
