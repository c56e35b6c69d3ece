// Waiting until a process has ended, for a teardown that must know the process
// is gone before it removes what the process used.
#pragma once

#include <chrono>
#include <cstdint>

namespace korvane::platform {

// Whether process `pid` has ended, asked every 50 ms until `limit` has passed
// (at least once). A child of this process counts as ended once it has exited
// and is a zombie; it is not reaped, so its owner still collects its status.
// Any other process has ended when it no longer exists or is a zombie. A pid of
// 0 or one that names no process answers true at once.
bool wait_for_process_exit(std::uint32_t pid, std::chrono::milliseconds limit);

}  // namespace korvane::platform
