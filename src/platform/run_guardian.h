// The run guardian: a small process of the launcher's, started once at the
// application's start, that outlives it by design. It waits on a lifeline
// pipe the application holds; when the application has ended, however it
// ended (a quit, a crash, kill -9), the pipe closes and the guardian ends
// every process that carries the application's run mark: whatever the process
// runner started (the sign-in probe, installers, gh, git) with everything
// they started, and what the terminal sessions' reapers could not end. It
// lives in a session of its own and ignores the terminal's signals, so a
// Ctrl-C or hang-up that ends the application does not end it too.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>

#include "base/result.h"

namespace korvane::platform {

inline constexpr std::string_view kRunGuardianWord = "__run-guardian";
// The lifeline's read end in the guardian.
inline constexpr int kGuardianLifelineFd = 3;

// argv: <launcher> __run-guardian <run mark>. None when argv[1] is not the word.
std::optional<int> run_run_guardian(int argc, char** argv);

// Starts the guardian of this process's run from `launcher` (an executable
// that answers the guardian's word); once per process, later calls answer the
// first one's pid. A guardian that is killed is started again while this
// process runs. The lifeline stays open until this process ends.
Result<pid_t> start_run_guardian(const std::filesystem::path& launcher);

}  // namespace korvane::platform
