// The process tree of a session whose program runs in a POSIX pseudo-terminal.
#pragma once

#include <chrono>
#include <memory>

#include "platform/pty_posix.h"
#include "pty/pty_session.h"

namespace korvane::pty {

// How long an agent gets after its Ctrl-C before its tree is killed.
inline constexpr std::chrono::seconds kAgentStopGrace{2};

// A graceful stop sends SIGINT to the program's groups and kills the whole
// terminal session after `grace` on a detached thread; an immediate stop
// kills it at once. Dropping the process kills what is left of it.
std::unique_ptr<SessionProcess> posix_session_process(
    std::shared_ptr<platform::PosixPty> terminal,
    std::chrono::milliseconds grace = kAgentStopGrace);

}  // namespace korvane::pty
