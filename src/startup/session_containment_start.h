// Start-up of the terminal sessions' containment, before any session exists:
// every session from now on is led by the launcher as its reaper, and what
// sessions of an earlier run of this user left behind (after a crash) is
// ended, with one warning for each that still ran.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane::startup {

// The warnings written, one per session of an earlier run that still ran. `records`:
// the folder of the session records (none: the per-user "sessions" folder).
std::vector<std::string> contain_terminal_sessions(std::optional<std::filesystem::path> records = std::nullopt);

}  // namespace korvane::startup
