// Launching a background agent that nobody watches in a terminal: spawned,
// registered with the terminal manager, and handed to its monitor. No session
// is ever left running unwatched: one that cannot be registered, or whose
// monitor cannot be started, has its process tree killed at once.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"
#include "platform/shell.h"
#include "agents/pty/stage_spawn_params.h"
#include "store/state/state.h"

namespace korvane::agent_monitors {

// Called once the session is registered, with its id; it does the starter's
// own bookkeeping and starts the monitor (start_monitor). Its error stops the
// session and is returned.
using AfterRegistration = std::function<Result<void>(const std::string& session_id)>;
// Called when a spawned session could not be registered (its tree is already
// killed), with its id and the registration's error, so the starter can
// record the run as failed.
using RegistrationFailed = std::function<void(const std::string& session_id, const std::string& error)>;

// The session id. Errors: the spawn's, "Failed to lock PTY manager: …", the
// live-session limit's, and the callback's.
Result<std::string> launch_watched_agent(const platform::AppHandlePtr& app, state::AppState& state,
                                         const pty::StageSpawnParams& params, const AfterRegistration& after,
                                         const RegistrationFailed& unregistered = {});

}  // namespace korvane::agent_monitors
