// Starting an agent: the one road by which korvane runs the agent CLI `claude`
// in a pseudo-terminal, for stage agents, chats, builds, utility agents and
// retries alike. The spawn checks the CLI and its version, writes the session's
// settings, MCP configuration and system-prompt files (all private to the user,
// all let go with the session), starts the CLI below normal priority in its
// own process tree, records a fresh conversation in the session ledger, tells
// the context gauge and the front end whose conversation it is, and starts the
// session's reader and, with limits, its time-out watchdog. It never inserts
// the session into the terminal manager: the caller does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/shell.h"
#include "agents/pty/pty_session.h"
#include "agents/pty/stage_spawn_params.h"

namespace korvane::pty {

// Blocks while the CLI reports its version. On failure nothing is left: no
// file of the spawn, no token, no process, no ledger row. Errors, among others:
// agent_cli::kClaudeCliNotFound, the version refusal, the settings writer's
// texts, "MCP server not started", "Failed to serialize MCP config: <e>",
// "Failed to write system prompt to temp file <path>: <e>", the command-line
// length refusal, "Failed to open PTY: <e>", "Failed to spawn claude process: <e>".
Result<std::shared_ptr<PtySession>> spawn_stage_pty(const platform::AppHandlePtr& app, const StageSpawnParams& params,
                                                    std::optional<std::string> resume_session_id,
                                                    std::uint32_t retry_count);

}  // namespace korvane::pty
