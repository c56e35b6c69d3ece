// A task's run terminal: a shell in a pseudo-terminal in the task's working
// folder with the builder's command typed into it, and the reader that follows
// its output until the shell ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"
#include "agents/pty/pty_session.h"
#include "store/pty_manager/pty_manager.h"
#include "agents/pty/pty_session.h"

namespace korvane::pty {

inline constexpr std::uint16_t kRunTerminalRows = 24;
inline constexpr std::uint16_t kRunTerminalColumns = 80;

// Starts the shell (platform::run_terminal_shell) in a 24 x 80 terminal in
// `working_dir`, types `command` and one carriage return into it (best
// effort), and starts the output reader. The session has a fresh lower-case
// ULID, the task id and the stage tag "run"; it is not registered anywhere.
// The session reader streams its output and, when the shell ends, reports the
// end and takes the session out of the terminal manager (if it is still there).
// Fails with "Failed to open PTY: <e>" / "Failed to spawn run command: <e>".
Result<std::shared_ptr<PtySession>> spawn_run_pty(const platform::AppHandlePtr& app,
                                                  const std::filesystem::path& working_dir, std::string_view task_id,
                                                  std::string_view command);

// insert_spawned_session for a run terminal: a shell that has already ended
// is not kept.
Result<void> insert_run_session(PtyManager& manager, std::shared_ptr<PtySession> session);

}  // namespace korvane::pty
