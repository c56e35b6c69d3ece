// The input writer of a session whose terminal is a POSIX pseudo-terminal.
#pragma once

#include <memory>

#include "platform/pty_posix.h"
#include "agents/pty/session_input.h"

namespace korvane::pty {

// Writes and flushes go to the terminal's master side.
std::unique_ptr<SessionInput> posix_session_input(std::shared_ptr<platform::PosixPty> terminal);

}  // namespace korvane::pty
