// The process tree of a session whose program runs in a POSIX pseudo-terminal.
#pragma once

#include <functional>
#include <memory>

#include "platform/pty_posix.h"
#include "agents/pty/pty_session.h"

namespace korvane::pty {

// A graceful stop sends SIGTERM to the program's process group and, on a
// detached thread, kills the whole tree after the grace period unless the
// program has ended by then (what it left behind dies when the session is
// dropped); an immediate stop kills the tree at once. Dropping the process
// kills what is left of the tree. `grace_over` runs on that thread once it has
// looked (and maybe killed): the moment a test of what the grace did waits for.
std::unique_ptr<SessionProcess> posix_session_process(std::shared_ptr<platform::PosixPty> terminal,
                                                      std::function<void()> grace_over = {});

}  // namespace korvane::pty
